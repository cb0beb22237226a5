// SPDX-License-Identifier: MIT
#include "policy/condition_location_created.h"

namespace ConcordNs {

// Records a single path, in the Exif member but rooted at GPS; no IPTC or XMP path is given.
int32_t CConditionLocationCreated::Initialize(uint32_t format_code,
                                              mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(parser, format_code, {{&exif_path_, u"/$(GPS)/{uint=0x8825}"}});
}

}  // namespace ConcordNs
