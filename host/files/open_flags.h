// SPDX-License-Identifier: MIT
// The flags of concord_open and of the batches that write, as the options
// of a PhotoFile.
#ifndef CONCORD_HOST_FILES_OPEN_FLAGS_H_
#define CONCORD_HOST_FILES_OPEN_FLAGS_H_

#include "concord/files.h"
#include "host/files/photo_file.h"

namespace concord::files {

inline constexpr unsigned kKnownOpenFlags = CONCORD_OPEN_READ_ONLY | CONCORD_OPEN_SIDECAR_ALWAYS |
                                            CONCORD_OPEN_SIDECAR_NEVER |
                                            CONCORD_OPEN_SIDECAR_WITH_EXTENSION;

// False, with *failure set, for a flag outside allowed or sidecar flags
// that contradict each other.
bool CheckOpenFlags(unsigned flags, unsigned allowed, Failure* failure);

PhotoFile::Options OptionsOf(unsigned flags);

}  // namespace concord::files

#endif  // CONCORD_HOST_FILES_OPEN_FLAGS_H_
