// SPDX-License-Identifier: MIT
// The condition for the creators: the Artist tag, the IPTC by-line and the XMP sequence.
#ifndef CONCORD_POLICY_CONDITION_CREATOR_H_
#define CONCORD_POLICY_CONDITION_CREATOR_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionCreator final : public BaseCondGeneralProp {
 public:
  CConditionCreator() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_CREATOR_H_
