// SPDX-License-Identifier: MIT
// A WebP file in a store: its EXIF and XMP chunks through exiv2, which
// writes them soundly (adding the VP8X chunk a simple file lacks); no IIM
// block. A save checks that every image chunk came through byte for byte
// and that the canvas and the other flags of VP8X stayed as they were.
#ifndef CONCORD_HOST_STORE_WEBP_H_
#define CONCORD_HOST_STORE_WEBP_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/store_state.h"

namespace concord_host {

bool IsWebpFile(std::span<const uint8_t> bytes);

// Fills the state from the file's bytes (which it keeps). False, with a
// plain-words reason, for a file exiv2 cannot read or whose chunks run past
// its end.
bool LoadWebpState(std::vector<uint8_t> bytes, StoreState* state, std::string* reason);

bool BuildWebp(const StoreState& state, std::vector<uint8_t>* out, std::string* reason);

bool VerifyWebp(const StoreState& state, const StoreState& written, std::string* reason);

}  // namespace concord_host

#endif  // CONCORD_HOST_STORE_WEBP_H_
