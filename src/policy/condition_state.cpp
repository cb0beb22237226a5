// SPDX-License-Identifier: MIT
#include "policy/condition_state.h"

namespace ConcordNs {

// Sets the IPTC and XMP paths of the state; no Exif path is given to ParsePaths.
int32_t CConditionState::Initialize(uint32_t format_code, mxCOMNs::CmxQueryParser* parser) {
  return ParsePaths(
      parser, format_code,
      {{&iptc_path_, u"/$(IPTC)/{int=95}"}, {&xmp_path_, u"/$(XMP)/photoshop:State"}});
}

}  // namespace ConcordNs
