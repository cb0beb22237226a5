// SPDX-License-Identifier: MIT
// The condition for the date and time of creation.
#ifndef CONCORD_POLICY_CONDITION_DATE_TIME_H_
#define CONCORD_POLICY_CONDITION_DATE_TIME_H_

#include <cstdint>

#include "policy/condition_base.h"

namespace ConcordNs {

class CConditionDateTime final : public ConditionBase {
 public:
  CConditionDateTime() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;

 private:
  // One path per part of the date; null for a part the condition lacks.
  PathRef exif_date_path_;
  PathRef exif_subsecond_path_;
  PathRef iptc_date_path_;
  PathRef iptc_time_path_;
  PathRef xmp_path_;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_DATE_TIME_H_
