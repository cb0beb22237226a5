// SPDX-License-Identifier: MIT
// Reading a whole file, and replacing it so that a failure at any step
// leaves the original untouched: the new content goes into a temporary file
// in the same directory, is flushed to the disk, takes the original's
// permissions and owner, and only then is renamed over the original.
#ifndef CONCORD_HOST_SAFE_SAVE_H_
#define CONCORD_HOST_SAFE_SAVE_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace concord_host {

// Enough of a file's status to tell whether it changed since it was read.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

// False, with a plain-words reason, when the path is not a readable regular
// file.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, FileIdentity* identity,
                   std::string* reason);

// Replaces the file at path (a symbolic link is followed: its target is
// replaced) with bytes. When expected is given and the file no longer has
// that identity, nothing is written: another program changed it meanwhile.
// On success identity (when given) receives the new file's identity.
bool ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes,
                       const FileIdentity* expected, FileIdentity* identity, std::string* reason);

}  // namespace concord_host

#endif  // CONCORD_HOST_SAFE_SAVE_H_
