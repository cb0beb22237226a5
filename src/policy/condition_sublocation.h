// SPDX-License-Identifier: MIT
// The condition for the sublocation, in IPTC and XMP only.
#ifndef CONCORD_POLICY_CONDITION_SUBLOCATION_H_
#define CONCORD_POLICY_CONDITION_SUBLOCATION_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionSublocation final : public GeneralPattern<BaseCondGeneralProp> {
 public:
  CConditionSublocation() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_SUBLOCATION_H_
