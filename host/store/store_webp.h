// SPDX-License-Identifier: MIT
// A WebP file in a store: Exif and XMP from its EXIF and XMP chunks,
// decoded by exiv2 from the bytes this host's own chunk code found; no IIM
// block. Only the chunk headers, the VP8X chunk and the metadata chunks
// are read. A save writes the metadata chunks and the VP8X chunk (added to
// a simple file that gains metadata) with that code and copies every image
// chunk by range from the old file; the new file's layout, read back
// before it is written, must hold those chunks where they were copied to,
// with the canvas and the other flags of VP8X as they were.
#ifndef CONCORD_HOST_STORE_WEBP_H_
#define CONCORD_HOST_STORE_WEBP_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/store/store_state.h"

namespace concord::store {

// Fills the state from the file. False, with a plain-words reason, for a
// file whose chunks do not fit its container or whose Exif data exiv2
// cannot decode.
bool LoadWebpState(const disk::ByteSource& source, StoreState* state, std::string* reason);

// As RebuildPng.
bool RebuildWebp(const StoreState& state, disk::NewFileLayout* out,
                 std::unique_ptr<StoreState>* fresh, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_WEBP_H_
