// SPDX-License-Identifier: MIT
// The condition for the city, in IPTC and XMP only.
#ifndef CONCORD_POLICY_CONDITION_CITY_H_
#define CONCORD_POLICY_CONDITION_CITY_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionCity final : public GeneralPattern<BaseCondGeneralProp> {
 public:
  CConditionCity() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_CITY_H_
