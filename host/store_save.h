// SPDX-License-Identifier: MIT
// Saving: exiv2 writes Exif and XMP into a copy of the file's bytes, this
// host puts the IIM block and the image resources in place itself, the
// result is read back and checked (image data byte for byte, the IIM block
// and the digest as intended), and only then does it replace the file.
#ifndef CONCORD_HOST_STORE_SAVE_H_
#define CONCORD_HOST_STORE_SAVE_H_

#include <memory>
#include <string>

#include "host/store_state.h"

namespace concord_host {

// On success *state is replaced by the state of the written file, as a fresh
// open would read it. On failure returns false with a plain-words reason;
// the file is byte-identical and *state keeps its changes.
bool SaveStoreState(std::unique_ptr<StoreState>* state, std::string* reason);

}  // namespace concord_host

#endif  // CONCORD_HOST_STORE_SAVE_H_
