// SPDX-License-Identifier: MIT
// The condition for the state or province, in IPTC and XMP only.
#ifndef CONCORD_POLICY_CONDITION_STATE_H_
#define CONCORD_POLICY_CONDITION_STATE_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionState final : public GeneralPattern<BaseCondGeneralProp> {
 public:
  CConditionState() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_STATE_H_
