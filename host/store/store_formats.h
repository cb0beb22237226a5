// SPDX-License-Identifier: MIT
// The formats a store reads and writes beside JPEG and TIFF: PNG and WebP
// (this host's own chunk code, the image chunks read by range and copied
// by range like a JPEG's scan), and the files whose changes go to an XMP
// sidecar. Loading and saving reach them through one test each, so the
// JPEG and TIFF code stays as it is.
#ifndef CONCORD_HOST_STORE_FORMATS_H_
#define CONCORD_HOST_STORE_FORMATS_H_

#include <memory>
#include <string>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/disk/safe_save.h"
#include "host/store/store_state.h"

namespace concord::store {

// Whether the file is of a format loaded here (PNG, WebP), by its first
// bytes.
bool LoadsElsewhere(const disk::ByteSource& file);
// Fills the state from the file; state->source is left to the caller.
bool LoadElsewhere(const std::string& path, const disk::ByteSource& file, StoreState* state,
                   std::string* reason);

// Whether the state is saved here (PNG, WebP, a sidecar).
bool SavesElsewhere(const StoreState& state);

// A PNG's or WebP's new file, checked (its layout read back holds the old
// image chunks where they are copied to, and the metadata meant), and
// *fresh the state a fresh open of it gives, its source still to be set.
// The state's source is the old file.
bool RebuildElsewhere(const StoreState& state, disk::NewFileLayout* out,
                      std::unique_ptr<StoreState>* fresh, std::string* reason);
// As SaveStoreState: on success *state is what a fresh open of the written
// file gives; on failure the file is byte-identical and *state keeps its
// changes.
bool SaveElsewhere(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                   std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_FORMATS_H_
