// SPDX-License-Identifier: MIT
// An image file held open for the life of a store: its metadata is read
// from it by range, and a save copies its image data from it. Opened for an
// update, it is held under an exclusive lock from before the first read to
// after the save, so two concord processes writing one file take turns and
// the second reads what the first wrote.
#ifndef CONCORD_HOST_SOURCE_FILE_H_
#define CONCORD_HOST_SOURCE_FILE_H_

#include <memory>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/file_identity.h"

namespace concord::disk {

enum class OpenPurpose {
  kRead,    // no lock: a concurrent save replaces the file whole, by rename
  kUpdate,  // exclusive lock, waited for
};

class SourceFile final : public ByteSource {
 public:
  // Opens path (a symbolic link is followed) without blocking on a FIFO or
  // device, and refuses anything but a regular file. For an update, waits
  // for the file's lock; when the path names another file once the lock is
  // held (the writer before renamed a new file into place), opens that one
  // instead. Null, with a plain-words reason, on failure: "cannot read the
  // file: Permission denied", "not a regular file", ...
  static std::unique_ptr<SourceFile> Open(const std::string& path, OpenPurpose purpose,
                                          std::string* reason);
  // For a file opened to read that is then to be updated: waits for its
  // lock. kReplaced when the path names another file once the lock is held
  // (the writer before renamed a new file into place): open it again. After
  // a wait the identity is read again and the bytes read are forgotten.
  enum class LockResult { kLocked, kReplaced, kFailed };
  LockResult LockForUpdate(std::string* reason);

  // Takes over an open descriptor of a file just written (and locked by its
  // writer when locked is set).
  static std::unique_ptr<SourceFile> Adopt(int fd, const std::string& path, bool locked);

  ~SourceFile() override;
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  uint64_t Size() const override { return identity_.size; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override;
  void WillRead(uint64_t offset, uint64_t length) const override;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool locked() const { return locked_; }
  // Whether the open waited for another holder of the lock (who may have
  // been a save that was killed).
  bool waited_for_lock() const { return waited_for_lock_; }
  // As it was when opened, or when Refresh last looked.
  const FileIdentity& identity() const { return identity_; }
  // Reads the identity again (after the file was written through this
  // descriptor's inode), and forgets the bytes read. False when fstat
  // fails.
  bool Refresh();
  // The absolute path of the file itself (symbolic links followed), looked
  // up once: its directory is where a save puts its temporary file and what
  // the clean-up of leftovers looks at. Empty, with errno set, when it
  // cannot be found.
  const std::string& ResolvedPath() const;

 private:
  SourceFile(int fd, std::string path, bool locked)
      : fd_(fd), path_(std::move(path)), locked_(locked) {}
  bool ReadDirect(uint64_t offset, std::span<uint8_t> out, std::string* reason) const;

  int fd_;
  std::string path_;
  bool locked_;
  bool waited_for_lock_ = false;
  FileIdentity identity_;
  mutable std::string resolved_;
  // The file's first bytes, read in one go by the first read among them:
  // the metadata readers ask for many small ranges there (a TIFF's header,
  // its first directories and their values; a JPEG's format and head).
  mutable std::vector<uint8_t> start_;
  mutable bool start_read_ = false;
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_SOURCE_FILE_H_
