// SPDX-License-Identifier: MIT
// The condition for the date and time of digitising.
#ifndef CONCORD_POLICY_CONDITION_DATE_DIGITIZED_H_
#define CONCORD_POLICY_CONDITION_DATE_DIGITIZED_H_

#include <cstdint>

#include "policy/base_cond_time_prop.h"

namespace ConcordNs {

class CConditionDateDigitized final : public BaseCondTimeProp {
 public:
  CConditionDateDigitized() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_DATE_DIGITIZED_H_
