// SPDX-License-Identifier: MIT
// The condition for the date and time of the last change; it has no IPTC
// form. Every synchronise of a JPEG or TIFF file stamps it with the time.
#ifndef CONCORD_POLICY_CONDITION_MOD_DATE_H_
#define CONCORD_POLICY_CONDITION_MOD_DATE_H_

#include <cstdint>

#include "policy/base_cond_time_prop.h"

namespace ConcordNs {

class CConditionModDate final : public BaseCondTimeProp {
 public:
  CConditionModDate() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;

  // Writes the current time, in the computer's zone, through the XMP path.
  int32_t Synchronize(CmxMetadataStore_i* store, ConcordInfo* info,
                      ConditionTable_i* table) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_MOD_DATE_H_
