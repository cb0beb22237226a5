// SPDX-License-Identifier: MIT
// XMP is the keywords' primary form: a write always writes the bag, and the
// IPTC keywords only in a file that has an IPTC block.
#include "policy/condition_keywords.h"

namespace ConcordNs {

int32_t CConditionKeywords::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(
      parser, format_code,
      {{&iptc_path_, u"/$(IPTC)/{int=25}"}, {&xmp_path_, u"/$(XMP)/<xmpbag>dc:subject"}});
}

}  // namespace ConcordNs
