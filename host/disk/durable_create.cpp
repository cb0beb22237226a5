// SPDX-License-Identifier: MIT
#include "host/disk/durable_create.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

namespace concord::disk {
namespace {

// Writes a new file under a hidden temporary name beside its target, flushes and closes it, then
// moves it to the target name without replacing anything there. Once the temporary exists, every
// failure goes through one cleanup path that removes it and builds the reason.
std::string Why(int error) { return std::strerror(error); }

bool WriteAll(int fd, std::span<const uint8_t> bytes, int* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing sets no errno, so it ends as EIO instead of looping forever.
    if (n <= 0) {
      *error = n < 0 ? errno : EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Moves from onto to unless to exists: rename without replacing where the
// file system can, else a hard link (which never replaces) and an unlink.
int MoveIntoPlace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these two errors are taken to mean that the rename flag is unsupported; any other, EEXIST
  // included, goes straight back to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

bool CreateFileDurably(const std::string& path, std::span<const uint8_t> bytes,
                       FileIdentity* identity, std::string* reason) {
  const size_t slash = path.rfind('/');
  // A bare a.xmp gives ".", /a.xmp gives "/" and /p/a.xmp gives /p, so the temporary shares the
  // target's directory, as a rename cannot cross file systems.
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(entropy()));
    temporary = directory + "/." + name + ".concord-" + suffix;
    // O_EXCL makes a name already in use fail with EEXIST, the one error that earns another random
    // suffix.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) {
      *reason = "cannot create a temporary file in " + directory + ": " + Why(errno);
      return false;
    }
  }
  if (fd < 0) {
    *reason = "cannot create a temporary file in " + directory + ": " + Why(EEXIST);
    return false;
  }
  // The error code comes in as an argument because close and unlink may change errno.
  auto fail = [&](const std::string& what, int error) {
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    *reason = what + ": " + Why(error);
    return false;
  };
  int error = 0;
  if (!WriteAll(fd, bytes, &error)) return fail("cannot write " + path, error);
  if (::fsync(fd) != 0) return fail("cannot flush " + path + " to the disk", errno);
  struct stat written {};
  if (::fstat(fd, &written) != 0) return fail("cannot read the status of " + path, errno);
  const int closed = ::close(fd);
  // Cleared before the result is checked, so that fail does not close a number that may already
  // belong to another thread's file.
  fd = -1;
  if (closed != 0) return fail("cannot close " + path, errno);
  error = MoveIntoPlace(temporary, path);
  if (error == EEXIST) return fail(path + " was made by another program meanwhile", error);
  if (error != 0) return fail("cannot put " + path + " in place", error);
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (identity != nullptr) {
    struct stat now {};
    // Read again by name after the move; the status from before it stands in if that fails.
    const struct stat& status = ::stat(path.c_str(), &now) == 0 ? now : written;
    identity->device = status.st_dev;
    identity->inode = status.st_ino;
    identity->size = static_cast<uint64_t>(status.st_size);
    identity->modified_seconds = status.st_mtim.tv_sec;
    identity->modified_nanoseconds = status.st_mtim.tv_nsec;
  }
  return true;
}

}  // namespace concord::disk
