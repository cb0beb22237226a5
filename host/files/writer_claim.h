// SPDX-License-Identifier: MIT
// A file this process holds open for writing through the files library.
// Such a file is held under its exclusive lock until it is closed, so a
// second writable open of it from the same process would wait for itself
// (from the same thread, for ever): that open is refused instead.
#ifndef CONCORD_HOST_FILES_WRITER_CLAIM_H_
#define CONCORD_HOST_FILES_WRITER_CLAIM_H_

#include <sys/types.h>

#include <memory>
#include <string>

namespace concord::files {

class WriterClaim {
 public:
  // Null with *busy set when the file is claimed already; null with *busy
  // clear when there is no file to claim (the open says why).
  static std::unique_ptr<WriterClaim> Take(const std::string& path, bool* busy);
  ~WriterClaim();
  WriterClaim(const WriterClaim&) = delete;
  WriterClaim& operator=(const WriterClaim&) = delete;

  // A save put a new file in place of the old: the claim moves to it.
  void Renew(const std::string& path);

 private:
  WriterClaim(dev_t device, ino_t inode) : device_(device), inode_(inode) {}

  dev_t device_;
  ino_t inode_;
};

}  // namespace concord::files

#endif  // CONCORD_HOST_FILES_WRITER_CLAIM_H_
