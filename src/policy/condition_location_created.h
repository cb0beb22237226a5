// SPDX-License-Identifier: MIT
// The condition for the GPS directory of the place of creation, left to the host.
#ifndef CONCORD_POLICY_CONDITION_LOCATION_CREATED_H_
#define CONCORD_POLICY_CONDITION_LOCATION_CREATED_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionLocationCreated final : public BaseCondGeneralProp {
 public:
  CConditionLocationCreated() = default;

  // Only records the path; Read, Write and Remove stay the base's refusal,
  // so every request goes back to the host.
  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_LOCATION_CREATED_H_
