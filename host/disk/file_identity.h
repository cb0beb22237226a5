// SPDX-License-Identifier: MIT
// Enough of a file's status to tell whether it changed since it was read:
// the same inode, size and modification time.
#ifndef CONCORD_HOST_FILE_IDENTITY_H_
#define CONCORD_HOST_FILE_IDENTITY_H_

#include <sys/stat.h>

#include <cstdint>

namespace concord::disk {

struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modified_seconds = 0;
  int64_t modified_nanoseconds = 0;

  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = static_cast<uint64_t>(status.st_size);
  identity.modified_seconds = status.st_mtim.tv_sec;
  identity.modified_nanoseconds = status.st_mtim.tv_nsec;
  return identity;
}

}  // namespace concord::disk

#endif  // CONCORD_HOST_FILE_IDENTITY_H_
