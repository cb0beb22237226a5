// SPDX-License-Identifier: MIT
// The condition for the keywords: an XMP bag and the IPTC keywords, no Exif form.
#ifndef CONCORD_POLICY_CONDITION_KEYWORDS_H_
#define CONCORD_POLICY_CONDITION_KEYWORDS_H_

#include <cstdint>

#include "policy/base_cond_str_collection.h"

namespace ConcordNs {

class CConditionKeywords final : public GeneralPattern<BaseCondStrCollection> {
 public:
  CConditionKeywords() = default;

  int32_t Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) override;
};

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_CONDITION_KEYWORDS_H_
