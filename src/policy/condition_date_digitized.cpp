// SPDX-License-Identifier: MIT
#include "policy/condition_date_digitized.h"

namespace ConcordNs {

// Hands ParsePaths the five paths of the digitising date: Exif and IPTC each split it over two
// inherited members, while XMP holds it in a single property.
int32_t CConditionDateDigitized::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_date_path_, u"/$(EXIF)/{uint=0x9004}"},
                     {&exif_subsecond_path_, u"/$(EXIF)/{uint=0x9292}"},
                     {&iptc_date_path_, u"/$(IPTC)/{int=62}"},
                     {&iptc_time_path_, u"/$(IPTC)/{int=63}"},
                     {&xmp_path_, u"/$(XMP)/photoshop:DateCreated"}});
}

}  // namespace ConcordNs
