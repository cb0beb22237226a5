// SPDX-License-Identifier: MIT
#include "policy/condition_orientation.h"

namespace ConcordNs {

// Sets only the Exif path, a tag under IFD; IPTC and XMP get none.
int32_t CConditionOrientation::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code, {{&exif_path_, u"/$(IFD)/{uint=0x0112}"}});
}

}  // namespace ConcordNs
