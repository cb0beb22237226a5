// SPDX-License-Identifier: MIT
#include "policy/condition_country.h"

namespace ConcordNs {

// Sets up the country's IPTC and XMP paths, with no Exif one, and returns the first parse failure.
int32_t CConditionCountry::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(
      parser, format_code,
      {{&iptc_path_, u"/$(IPTC)/{int=101}"}, {&xmp_path_, u"/$(XMP)/photoshop:Country"}});
}

}  // namespace ConcordNs
