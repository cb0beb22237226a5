// SPDX-License-Identifier: MIT
// Creating a file that must not exist yet (a new XMP sidecar) so that it
// appears whole or not at all: the content goes into a temporary file in
// the same directory, is flushed to the disk, and is then moved into place
// only if nothing has taken the name meanwhile; the directory is flushed
// after.
#ifndef CONCORD_HOST_DURABLE_CREATE_H_
#define CONCORD_HOST_DURABLE_CREATE_H_

#include <cstdint>
#include <span>
#include <string>

#include "host/disk/safe_save.h"

namespace concord::disk {

// False, with a plain-words reason, when the file cannot be made or the name
// is taken (by a file another program made since the caller looked); no
// temporary file is left behind. The new file's permissions follow the
// process's umask, as any new file's. On success identity (when given)
// receives the new file's identity.
bool CreateFileDurably(const std::string& path, std::span<const uint8_t> bytes,
                       FileIdentity* identity, std::string* reason);

}  // namespace concord::disk

#endif  // CONCORD_HOST_DURABLE_CREATE_H_
