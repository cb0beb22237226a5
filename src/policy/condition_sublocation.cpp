// SPDX-License-Identifier: MIT
#include "policy/condition_sublocation.h"

namespace ConcordNs {

// Pairs IPTC dataset 92 with the XMP Location property, and names no Exif path for the
// sublocation.
int32_t CConditionSublocation::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(
      parser, format_code,
      {{&iptc_path_, u"/$(IPTC)/{int=92}"}, {&xmp_path_, u"/$(XMP)/Iptc4xmpCore:Location"}});
}

}  // namespace ConcordNs
