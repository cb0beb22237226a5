// SPDX-License-Identifier: MIT
#include "host/disk/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "host/disk/file_lock.h"

namespace concord::disk {
namespace {

// A path another writer keeps replacing is given up after this many turns.
constexpr int kMostTurns = 1000;
// How much of the file's start is read at once.
constexpr uint64_t kStartBytes = 16 * 1024;

std::string Why(int error) { return std::strerror(error); }

}  // namespace

std::unique_ptr<SourceFile> SourceFile::Open(const std::string& path, OpenPurpose purpose,
                                             std::string* reason) {
  for (int turn = 0; turn < kMostTurns; ++turn) {
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      *reason = "cannot read the file: " + Why(errno);
      return nullptr;
    }
    std::unique_ptr<SourceFile> file(new SourceFile(fd, path, false));
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
      *reason = "cannot read the file: " + Why(errno);
      return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
      *reason = "not a regular file";
      return nullptr;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file.
    // The metadata is read in a few small ranges: read-ahead (megabytes on
    // some systems) would fetch image data nobody asked for. A save asks
    // for it again before it copies the image data. A small file is read
    // whole anyway.
    if (static_cast<uint64_t>(status.st_size) > kStartBytes)
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
    if (purpose == OpenPurpose::kUpdate) {
      if (!TryLockExclusive(fd)) {
        file->waited_for_lock_ = true;
        if (!LockExclusive(fd)) {
          *reason = "cannot lock the file: " + Why(errno);
          return nullptr;
        }
      }
      file->locked_ = true;
      struct stat now {};
      if (::stat(path.c_str(), &now) != 0) {
        *reason = "cannot read the file: " + Why(errno);
        return nullptr;
      }
      if (now.st_dev != status.st_dev || now.st_ino != status.st_ino) continue;
      // Taken after the lock: what another writer saved before it counts.
      status = now;
    }
    file->identity_ = IdentityOf(status);
    return file;
  }
  *reason = "the file kept being replaced by other writers";
  return nullptr;
}

SourceFile::LockResult SourceFile::LockForUpdate(std::string* reason) {
  if (locked_) return LockResult::kLocked;
  if (!TryLockExclusive(fd_)) {
    waited_for_lock_ = true;
    if (!LockExclusive(fd_)) {
      *reason = "cannot lock the file: " + Why(errno);
      return LockResult::kFailed;
    }
  }
  locked_ = true;
  struct stat now {};
  if (::stat(path_.c_str(), &now) != 0) {
    *reason = "cannot read the file: " + Why(errno);
    return LockResult::kFailed;
  }
  if (now.st_dev != identity_.device || now.st_ino != identity_.inode) return LockResult::kReplaced;
  if (waited_for_lock_) {
    start_.clear();
    start_read_ = false;
  }
  identity_ = IdentityOf(now);
  return LockResult::kLocked;
}

std::unique_ptr<SourceFile> SourceFile::Adopt(int fd, const std::string& path, bool locked) {
  std::unique_ptr<SourceFile> file(new SourceFile(fd, path, locked));
  file->Refresh();
  return file;
}

SourceFile::~SourceFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SourceFile::Refresh() {
  start_.clear();
  start_read_ = false;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) return false;
  identity_ = IdentityOf(status);
  return true;
}

namespace {

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

// The real path of a directory, looked up once for the run: a batch's
// files share a few directories, and realpath asks the system about every
// component of every path. A directory moved meanwhile leaves its files'
// saves refused, not misplaced: a save checks that the path it replaces is
// still the file it read.
std::string RealDirectory(const std::string& directory) {
  static std::mutex lock;
  static std::unordered_map<std::string, std::string> known;
  {
    std::lock_guard hold(lock);
    const auto it = known.find(directory);
    if (it != known.end()) return it->second;
  }
  std::string real = RealPath(directory);
  if (real.empty()) return real;
  std::lock_guard hold(lock);
  if (known.size() > 4096) known.clear();
  known.emplace(directory, real);
  return real;
}

}  // namespace

const std::string& SourceFile::ResolvedPath() const {
  if (!resolved_.empty()) return resolved_;
  // A link is followed to its file, wherever that lies.
  char target;
  if (::readlink(path_.c_str(), &target, 1) >= 0 || errno != EINVAL) {
    resolved_ = RealPath(path_);
    return resolved_;
  }
  const size_t slash = path_.rfind('/');
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  const std::string directory = slash == std::string::npos ? std::string(".")
                                : slash == 0               ? "/"
                                                           : path_.substr(0, slash);
  if (name.empty() || name == "." || name == "..") {
    resolved_ = RealPath(path_);
    return resolved_;
  }
  const std::string real = RealDirectory(directory);
  if (!real.empty()) resolved_ = real == "/" ? "/" + name : real + "/" + name;
  return resolved_;
}

bool SourceFile::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
  const uint64_t start_size = std::min(identity_.size, kStartBytes);
  if (offset + out.size() <= start_size) {
    if (!start_read_) {
      std::vector<uint8_t> bytes(static_cast<size_t>(start_size));
      if (!ReadDirect(0, bytes, reason)) return false;
      start_ = std::move(bytes);
      start_read_ = true;
    }
    std::copy_n(start_.begin() + static_cast<ptrdiff_t>(offset), out.size(), out.begin());
    return true;
  }
  return ReadDirect(offset, out, reason);
}

bool SourceFile::ReadDirect(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      *reason = "cannot read the file: " + Why(errno);
      return false;
    }
    if (got == 0) {
      *reason = "the file became shorter while it was read";
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

void SourceFile::WillRead(uint64_t offset, uint64_t length) const {
  ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
}

}  // namespace concord::disk
