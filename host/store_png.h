// SPDX-License-Identifier: MIT
// A PNG file in a store: Exif from its eXIf chunk (or the legacy text
// chunk), XMP from its iTXt chunk, decoded by exiv2 from the bytes this
// host's own chunk code found; no IIM block. A save writes both chunks with
// that code, keeping the Exif bytes and the packet as they were unless they
// changed, and checks that every image chunk came through byte for byte.
#ifndef CONCORD_HOST_STORE_PNG_H_
#define CONCORD_HOST_STORE_PNG_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/store_state.h"

namespace concord_host {

bool IsPngFile(std::span<const uint8_t> bytes);

// Fills the state from the file's bytes (which it keeps). False, with a
// plain-words reason, for a corrupt file or metadata chunk.
bool LoadPngState(std::vector<uint8_t> bytes, StoreState* state, std::string* reason);

// The bytes of the file with the state's metadata.
bool BuildPng(const StoreState& state, std::vector<uint8_t>* out, std::string* reason);

// The written file, read back, against the state it was built from.
bool VerifyPng(const StoreState& state, const StoreState& written, std::string* reason);

}  // namespace concord_host

#endif  // CONCORD_HOST_STORE_PNG_H_
