// SPDX-License-Identifier: MIT
#include "policy/condition_copyright.h"

namespace ConcordNs {

// Parses the Exif, IPTC and XMP paths in turn, the last naming the x-default item of dc:rights; a
// failure skips the later ones.
int32_t CConditionCopyright::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_path_, u"/$(EXIF)/{uint=0x8298}"},
                     {&iptc_path_, u"/$(IPTC)/{int=116}"},
                     {&xmp_path_, u"/$(XMP)/<xmpalt>dc:rights['x-default']"}});
}

}  // namespace ConcordNs
