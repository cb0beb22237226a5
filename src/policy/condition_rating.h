// SPDX-License-Identifier: MIT
// The condition for the rating, kept in the XMP property only.
#ifndef CONCORD_POLICY_CONDITION_RATING_H_
#define CONCORD_POLICY_CONDITION_RATING_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionRating final : public BaseCondGeneralProp {
 public:
  CConditionRating() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_RATING_H_
