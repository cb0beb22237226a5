// SPDX-License-Identifier: MIT
#include "policy/condition_mod_date.h"

namespace ConcordNs {

int32_t CConditionModDate::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_date_path_, u"/$(IFD)/{uint=0x0132}"},
                     {&exif_subsecond_path_, u"/$(EXIF)/{uint=0x9290}"},
                     {&xmp_path_, u"/$(XMP)/xmp:ModifyDate"}});
}

}  // namespace ConcordNs
