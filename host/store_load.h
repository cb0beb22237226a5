// SPDX-License-Identifier: MIT
// Loading: a file's bytes become a store's state. The same code reads a file
// when it is opened and reads back the bytes a save is about to write, so
// the check of a save and the store's state after it are what a fresh open
// would give.
#ifndef CONCORD_HOST_STORE_LOAD_H_
#define CONCORD_HOST_STORE_LOAD_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/store_state.h"

namespace concord_host {

// False, with a plain-words reason, for a file that is not a JPEG or TIFF
// exiv2 reads, a TIFF whose image data is not all there, or a corrupt
// Photoshop resource block or IIM block.
bool LoadStoreState(const std::string& path, std::vector<uint8_t> bytes,
                    const FileIdentity& identity, StoreState* state, std::string* reason);

}  // namespace concord_host

#endif  // CONCORD_HOST_STORE_LOAD_H_
