// SPDX-License-Identifier: MIT
// The condition for the rating, kept in the XMP property only and held to
// the range -1 to 5 on the way in and on the way out.
#ifndef CONCORD_POLICY_CONDITION_RATING_H_
#define CONCORD_POLICY_CONDITION_RATING_H_

#include <cstdint>

#include "policy/base_cond_general_prop.h"

namespace ConcordNs {

class CConditionRating final : public BaseCondGeneralProp {
 public:
  static constexpr float kLowest = -1.0f;
  static constexpr float kHighest = 5.0f;

  CConditionRating() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;

  // value receives the stored rating as text, clamped to the range; the
  // stored item is left as it is.
  int32_t Read(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
               CmxVariant_i* value) override;
  // value must be a text holding exactly one number; the number, clamped to
  // the range, is written as text at the queried path and nowhere else.
  // CONCORD_E_TYPEMISMATCH for another type, CONCORD_E_BADNUMBER for a text
  // that is not one number. value itself is never changed.
  int32_t Write(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info,
                CmxVariant_i* value) override;
  int32_t Remove(CmxPathBlockList_i* query, CmxMetadataStore_i* store, ConcordInfo* info) override;

 private:
  bool IsRatingQuery(CmxPathBlockList_i* query, CmxMetadataStore_i* store);
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_RATING_H_
