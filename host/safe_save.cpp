// SPDX-License-Identifier: MIT
#include "host/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace concord_host {
namespace {

// Larger files are refused rather than half read into memory.
constexpr uint64_t kMaxFileSize = uint64_t{2} << 30;

std::string Why(int error) { return std::strerror(error); }

// Built from the file's status alone, without reading its content, so the check before a save is
// cheap.
FileIdentity IdentityOf(const struct stat& status) {
  FileIdentity identity;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = static_cast<uint64_t>(status.st_size);
  identity.modified_seconds = status.st_mtim.tv_sec;
  identity.modified_nanoseconds = status.st_mtim.tv_nsec;
  return identity;
}

// Owns one descriptor and closes it on every return path. It cannot be copied, since two owners
// would close the same number twice.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    // A negative value is a failed open or a descriptor already given up by Close.
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the close's own failure (a delayed write error).
  int Close() {
    const int result = ::close(fd_);
    // Cleared even when close fails, so that the destructor does not close a number the system may
    // have handed out again.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// write may take fewer bytes than asked, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated, and a write of zero bytes becomes EIO rather than an
// endless loop.
bool WriteAll(int fd, std::span<const uint8_t> bytes, int* error) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      return false;
    }
    if (n == 0) {
      *error = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, FileIdentity* identity,
                   std::string* reason) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    *reason = "cannot read the file: " + Why(errno);
    return false;
  }
  struct stat status {};
  // Asks the open descriptor, not the path, so size and identity belong to the very file that is
  // read even if the path is replaced meanwhile. The status is taken before the content, so a
  // later change of size or time differs from this identity.
  if (::fstat(fd.get(), &status) != 0) {
    *reason = "cannot read the file: " + Why(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(status.st_size) > kMaxFileSize) {
    *reason = "the file is larger than 2 GiB";
    return false;
  }
  std::vector<uint8_t> content(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::read(fd.get(), content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = "cannot read the file: " + Why(errno);
      return false;
    }
    // End of file before the expected size; the check after the loop reports it.
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != content.size()) {
    *reason = "the file became shorter while it was read";
    return false;
  }
  *bytes = std::move(content);
  *identity = IdentityOf(status);
  return true;
}

// Writes a complete temporary file beside the original and renames it over the original, so a
// reader opening the path finds either the old file or the new one, never a partial one. Until the
// rename succeeds, the original is not touched.
bool ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes,
                       const FileIdentity* expected, FileIdentity* identity, std::string* reason) {
  // Resolves symbolic links, so the rename replaces the file a link points to and not the link.
  // The result is absolute, so the search for a slash below always finds one.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) {
    *reason = "cannot find the file to replace: " + Why(errno);
    return false;
  }
  const std::string target = real.get();
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    *reason = "cannot read the file's status: " + Why(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  // A null expected skips this comparison and replaces whatever regular file is there.
  if (expected != nullptr && IdentityOf(status) != *expected) {
    *reason = "the file changed on disk since it was read; it was left as it is";
    return false;
  }
  const size_t slash = target.rfind('/');
  // For "/a.png" the slash is at 0 and substr would give an empty directory, hence the special
  // case. "/photos/a.png" gives "/photos" and the template "/photos/.a.png.concord-XXXXXX"; the
  // same directory keeps the rename within one filesystem.
  const std::string directory = slash == 0 ? "/" : target.substr(0, slash);
  const std::string name = target.substr(slash + 1);
  std::string temporary =
      directory + (directory == "/" ? "" : "/") + "." + name + ".concord-XXXXXX";
  // mkstemp fills in the X's in place, so temporary then holds the real name that unlink and
  // rename use.
  FileDescriptor fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) {
    *reason = "cannot create a temporary file in " + directory + ": " + Why(errno);
    return false;
  }
  // From here on every failure removes the temporary file.
  auto fail = [&](const std::string& what, int error) {
    ::unlink(temporary.c_str());
    *reason = what + ": " + Why(error);
    return false;
  };
  int error = 0;
  if (!WriteAll(fd.get(), bytes, &error)) return fail("cannot write the new file", error);
  // Only the owner or a privileged user may hand a file to its owner; when
  // that is not allowed the file stays the writer's, as any editor leaves it.
  if (::fchown(fd.get(), status.st_uid, status.st_gid) != 0 && errno != EPERM)
    return fail("cannot give the new file the original's owner", errno);
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(fd.get(), status.st_mode & 07777) != 0)
    return fail("cannot give the new file the original's permissions", errno);
  // Must come before the rename, or a crash could leave the new name on data that never reached
  // the disk.
  if (::fsync(fd.get()) != 0) return fail("cannot flush the new file to the disk", errno);
  struct stat written {};
  // Taken while the descriptor is open, as the identity to fall back on if the path cannot be read
  // after the rename.
  if (::fstat(fd.get(), &written) != 0) return fail("cannot read the new file's status", errno);
  if (fd.Close() != 0) return fail("cannot close the new file", errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return fail("cannot put the new file in place of the original", errno);
  // The rename itself is made durable by flushing the directory; a failure
  // here cannot be undone and does not lose data, so it is not reported.
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  if (identity != nullptr) {
    struct stat now {};
    *identity = ::stat(target.c_str(), &now) == 0 ? IdentityOf(now) : IdentityOf(written);
  }
  return true;
}

}  // namespace concord_host
