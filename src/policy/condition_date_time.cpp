// SPDX-License-Identifier: MIT
#include "policy/condition_date_time.h"

namespace ConcordNs {

int32_t CConditionDateTime::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_date_path_, u"/$(EXIF)/{uint=0x9003}"},
                     {&exif_subsecond_path_, u"/$(EXIF)/{uint=0x9291}"},
                     {&iptc_date_path_, u"/$(IPTC)/{int=55}"},
                     {&iptc_time_path_, u"/$(IPTC)/{int=60}"},
                     {&xmp_path_, u"/$(XMP)/photoshop:CreateDate"}});
}

}  // namespace ConcordNs
