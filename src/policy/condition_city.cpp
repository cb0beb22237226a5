// SPDX-License-Identifier: MIT
#include "policy/condition_city.h"

namespace ConcordNs {

// Parses the IPTC path before the XMP one, so a failed IPTC parse leaves the XMP path unparsed.
int32_t CConditionCity::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&iptc_path_, u"/$(IPTC)/{int=90}"}, {&xmp_path_, u"/$(XMP)/photoshop:City"}});
}

}  // namespace ConcordNs
