// SPDX-License-Identifier: MIT
// A PNG file in a store: Exif from its eXIf chunk (or the legacy text
// chunk), XMP from its iTXt chunk, decoded by exiv2 from the bytes this
// host's own chunk code found; no IIM block. Only the chunk headers and
// the metadata chunks are read. A save writes both chunks with that code
// (the Exif bytes and the packet as they were unless they changed), and
// copies every other chunk by range from the old file; the new file's
// layout, read back before it is written, must hold those chunks where
// they were copied to.
#ifndef CONCORD_HOST_STORE_PNG_H_
#define CONCORD_HOST_STORE_PNG_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/store/store_state.h"

namespace concord::store {

// Fills the state from the file. False, with a plain-words reason, for a
// corrupt file or metadata chunk.
bool LoadPngState(const disk::ByteSource& source, StoreState* state, std::string* reason);

// The new file with the state's metadata, and *fresh the state a fresh
// open of it gives; the state's source is the old file. False, with a
// plain-words reason, when it cannot be built or would not hold what was
// meant.
bool RebuildPng(const StoreState& state, disk::NewFileLayout* out,
                std::unique_ptr<StoreState>* fresh, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_PNG_H_
