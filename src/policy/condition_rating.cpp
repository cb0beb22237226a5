// SPDX-License-Identifier: MIT
#include "policy/condition_rating.h"

namespace ConcordNs {

int32_t CConditionRating::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code, {{&xmp_path_, u"/$(XMP)/xmp:Rating"}});
}

}  // namespace ConcordNs
