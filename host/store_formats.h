// SPDX-License-Identifier: MIT
// The formats a store reads and writes beside JPEG and TIFF: PNG (this
// host's own chunk code), WebP (exiv2, checked), and the files whose
// changes go to an XMP sidecar. Loading and saving reach them through one
// test each, so the JPEG and TIFF code stays as it is.
#ifndef CONCORD_HOST_STORE_FORMATS_H_
#define CONCORD_HOST_STORE_FORMATS_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/store_state.h"

namespace concord_host {

// Whether the bytes are of a format loaded here (PNG, WebP).
bool LoadsElsewhere(std::span<const uint8_t> bytes);
bool LoadElsewhere(const std::string& path, std::vector<uint8_t> bytes,
                   const FileIdentity& identity, StoreState* state, std::string* reason);

// Whether the state is saved here (PNG, WebP, a sidecar).
bool SavesElsewhere(const StoreState& state);
// As SaveStoreState: on success *state is what a fresh open of the written
// file gives; on failure the file is byte-identical and *state keeps its
// changes.
bool SaveElsewhere(std::unique_ptr<StoreState>* state, std::string* reason);

}  // namespace concord_host

#endif  // CONCORD_HOST_STORE_FORMATS_H_
