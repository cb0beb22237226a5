// SPDX-License-Identifier: MIT
// Saving the chunked formats, PNG and WebP: this host's own chunk code
// rebuilds the metadata chunks, the image chunks are copied by range like a
// JPEG's scan, and the new file's layout, read back, is checked before it
// replaces the old one.
#ifndef CONCORD_HOST_STORE_CHUNKED_H_
#define CONCORD_HOST_STORE_CHUNKED_H_

#include <memory>
#include <string>

#include "host/disk/new_file.h"
#include "host/disk/safe_save.h"
#include "host/store/store_state.h"

namespace concord::store {

// A PNG's or WebP's new file, checked (its layout read back holds the old
// image chunks where they are copied to, and the metadata meant), and
// *fresh the state a fresh open of it gives, its source still to be set.
// The state's source is the old file.
bool RebuildChunked(const StoreState& state, disk::NewFileLayout* out,
                    std::unique_ptr<StoreState>* fresh, std::string* reason);
// As SaveStoreState: on success *state is what a fresh open of the written
// file gives; on failure the file is byte-identical and *state keeps its
// changes.
bool SaveChunked(std::unique_ptr<StoreState>* state, const disk::SaveOptions& options,
                 std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_CHUNKED_H_
