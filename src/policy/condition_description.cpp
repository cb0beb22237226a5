// SPDX-License-Identifier: MIT
#include "policy/condition_description.h"

namespace ConcordNs {

// Hands ParsePaths one path per form; the XMP one names only the x-default item, and the Exif tag
// is sought under IFD.
int32_t CConditionDescription::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&iptc_path_, u"/$(IPTC)/{int=120}"},
                     {&xmp_path_, u"/$(XMP)/<xmpalt>dc:description['x-default']"},
                     {&exif_path_, u"/$(IFD)/{ushort=270}"}});
}

}  // namespace ConcordNs
