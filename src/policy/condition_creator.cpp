// SPDX-License-Identifier: MIT
// Exif is the creators' primary form: a write creates the Artist tag when it
// is missing and touches IPTC and XMP only where the file has them.
#include "policy/condition_creator.h"

namespace ConcordNs {

int32_t CConditionCreator::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code,
                    {{&exif_path_, u"/$(IFD)/{uint=0x013b}"},
                     {&iptc_path_, u"/$(IPTC)/{int=80}"},
                     {&xmp_path_, u"/$(XMP)/<xmpseq>dc:creator"}});
}

}  // namespace ConcordNs
