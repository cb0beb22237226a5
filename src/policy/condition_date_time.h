// SPDX-License-Identifier: MIT
// The condition for the date and time of creation. On synchronising it fills
// the XMP creation date in from the other forms, or from the digitising date
// when no form holds a creation date.
#ifndef CONCORD_POLICY_CONDITION_DATE_TIME_H_
#define CONCORD_POLICY_CONDITION_DATE_TIME_H_

#include <cstdint>

#include "policy/base_cond_time_prop.h"

namespace ConcordNs {

class CConditionDateTime final : public BaseCondTimeProp {
 public:
  CConditionDateTime() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;

  // Only JPEG and TIFF files, and only when the XMP creation date is
  // missing. CONCORD_I_SYNCFAILED when there is no date to copy.
  int32_t Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                      ConditionTable_i* table) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_DATE_TIME_H_
