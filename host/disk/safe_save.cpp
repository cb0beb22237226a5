// SPDX-License-Identifier: MIT
#include "host/disk/safe_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

#include "host/disk/directory_sync.h"
#include "host/disk/file_attributes.h"
#include "host/disk/file_lock.h"
#include "host/disk/range_copy.h"
#include "host/disk/save_journal.h"
#include "host/disk/temp_files.h"

namespace concord::disk {
namespace {

std::string Why(int error) { return std::strerror(error); }

constexpr uint64_t kSequentialBytes = 1024 * 1024;

// The new file while it is written: unnamed (O_TMPFILE) where the file
// system allows, else under a temporary name. Closed, and removed when
// named, unless released.
class Temporary {
 public:
  ~Temporary() {
    if (!path_.empty()) ::unlink(path_.c_str());
    if (fd_ >= 0) ::close(fd_);
  }
  Temporary() = default;
  Temporary(const Temporary&) = delete;
  Temporary& operator=(const Temporary&) = delete;

  bool Create(const std::string& directory, const std::string& name, std::string* reason) {
    fd_ = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      *reason = "cannot create a temporary file in " + directory + ": " + Why(errno);
      return false;
    }
    if (fd_ < 0) {
      std::string path = directory + "/" + TemporaryName(name, TemporaryKind::kPartial);
      fd_ = ::mkostemp(path.data(), O_CLOEXEC);
      if (fd_ < 0) {
        *reason = "cannot create a temporary file in " + directory + ": " + Why(errno);
        return false;
      }
      path_ = path;
    }
    // Held until the file is closed: a cleaner sees it in use.
    LockExclusive(fd_);
    return true;
  }

  // Gives the file a fresh temporary name of the kind (it may have one
  // already). False with errno set.
  bool Name(const std::string& directory, const std::string& name, TemporaryKind kind) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // One generator per thread: a random device per name costs a system
    // call, and the process number in the name keeps processes apart.
    static thread_local std::minstd_rand random(std::random_device{}());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string path = directory + "/" + TemporaryName(name, kind);
      for (size_t i = path.size() - 6; i < path.size(); ++i)
        path[i] = kLetters[random() % (sizeof kLetters - 1)];
      if (NameAs(path)) return true;
      if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
  }

  // Gives the file the name path, which must not exist. False with errno
  // set (EEXIST when it does).
  bool NameAs(const std::string& path) {
    int linked = 0;
    if (!path_.empty()) {
      linked = ::link(path_.c_str(), path.c_str());
    } else {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT)  // no /proc: allowed to the privileged
        linked = ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    }
    if (linked != 0) return false;
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = path;
    return true;
  }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  // The file is in place (or deliberately kept): nothing to remove.
  void Forget() { path_.clear(); }
  int Release() {
    path_.clear();
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Before a file with several links is touched, its complete new copy must
// be on the disk under its name. A failure here loses no data: it is not
// reported.
void SyncDirectory(const std::string& directory) {
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

bool WriteContent(const SourceFile& source, const NewFileContent& content, int fd, int* error) {
  if (!WriteAllAt(fd, content.head.data(), content.head.size(), 0, error)) return false;
  // The image data is read from start to end: read-ahead helps again, where
  // there is enough of it to matter.
  if (content.size >= kSequentialBytes) ::posix_fadvise(source.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  for (const RangeCopy& copy : content.copies) {
    if (!CopyRange(source.fd(), copy.from, fd, copy.to, copy.length, error)) return false;
  }
  for (const PlacedBytes& placed : content.placed) {
    if (!WriteAllAt(fd, placed.bytes.data(), placed.bytes.size(), placed.to, error)) return false;
  }
  if (::ftruncate(fd, static_cast<off_t>(content.size)) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

bool SetTimes(int fd, const struct stat& original) {
  const struct timespec times[2] = {original.st_atim, original.st_mtim};
  return ::futimens(fd, times) == 0;
}

// Whether the file at target is still the one source was opened on, and a
// regular file; *status receives what stat says of it.
bool Unchanged(const SourceFile& source, const std::string& target, struct stat* status,
               std::string* reason) {
  if (::stat(target.c_str(), status) != 0) {
    *reason = (errno == ENOENT ? "cannot find the file to replace: "
                               : "cannot read the file's status: ") +
              Why(errno);
    return false;
  }
  if (!S_ISREG(status->st_mode)) {
    *reason = "not a regular file";
    return false;
  }
  if (IdentityOf(*status) != source.identity()) {
    *reason = "the file changed on disk since it was read; it was left as it is";
    return false;
  }
  return true;
}

}  // namespace

struct StagedReplacement::Parts {
  SourceFile* source = nullptr;
  SaveOptions options;
  std::string target;
  std::string directory;
  std::string name;
  uint64_t size = 0;
  struct stat status {};
  Temporary temporary;
  NewFileContent content;  // its bytes are the caller's
  bool written = false;
  bool flushed = false;
};

// The new file's content and the original's owner, permissions,
// attributes and (when kept) times, in that order: a write after the
// permissions would clear a set-id bit, and any write sets the times.
bool StagedReplacement::Write(std::string* reason) {
  Parts& p = *parts_;
  const int fd = p.temporary.fd();
  auto fail = [&](const std::string& what, int error) {
    *reason = what + ": " + Why(error);
    return false;
  };
  int error = 0;
  if (!WriteContent(*p.source, p.content, fd, &error))
    return fail("cannot write the new file", error);
  // Only the owner or a privileged user may hand a file to its owner; when
  // that is not allowed the file stays the writer's, as any editor leaves it.
  if (::fchown(fd, p.status.st_uid, p.status.st_gid) != 0 && errno != EPERM)
    return fail("cannot give the new file the original's owner", errno);
  // After the owner: a change of owner clears the set-id bits.
  if (::fchmod(fd, p.status.st_mode & 07777) != 0)
    return fail("cannot give the new file the original's permissions", errno);
  if (!CopyExtendedAttributes(p.source->fd(), fd, reason)) {
    *reason += "; the file was left as it is";
    return false;
  }
  if (p.options.preserve_modification_time && !SetTimes(fd, p.status))
    return fail("cannot give the new file the original's modification time", errno);
  p.written = true;
  return true;
}

StagedReplacement::StagedReplacement() : parts_(std::make_unique<Parts>()) {}
StagedReplacement::~StagedReplacement() = default;

uint64_t StagedReplacement::Size() const { return parts_->size; }

bool StagedReplacement::Flush(std::string* reason) {
  if (!parts_->written && !Write(reason)) return false;
  if (::fsync(parts_->temporary.fd()) != 0) {
    *reason = "cannot flush the new file to the disk: " + Why(errno);
    return false;
  }
  parts_->flushed = true;
  return true;
}

bool StagedReplacement::Commit(std::unique_ptr<SourceFile>* replacement, std::string* reason) {
  replacement->reset();
  Parts& p = *parts_;
  if (!p.flushed) {
    *reason = "the new file was not flushed to the disk; the file was left as it is";
    return false;
  }
  auto fail = [&](const std::string& what, int error) {
    *reason = what + ": " + Why(error);
    return false;
  };
  // Another program may have changed the file while the new one was written.
  if (!Unchanged(*p.source, p.target, &p.status, reason)) return false;
  Temporary& temporary = p.temporary;
  if (p.status.st_nlink <= 1) {
    if (temporary.path().empty() && !temporary.Name(p.directory, p.name, TemporaryKind::kPartial))
      return fail("cannot name the new file", errno);
    if (::rename(temporary.path().c_str(), p.target.c_str()) != 0)
      return fail("cannot put the new file in place of the original", errno);
    temporary.Forget();
    SyncDirectoryLater(p.directory);
    *replacement = SourceFile::Adopt(temporary.Release(), p.source->path(), p.source->locked());
    return true;
  }

  // Several links: the inode stays, so every name sees the change. The
  // journal (save_journal) makes the write old or new under a kill.
  const std::string journal = JournalPath(p.directory, p.name);
  const struct timespec times[2] = {p.status.st_atim, p.status.st_mtim};
  const struct timespec* kept = p.options.preserve_modification_time ? times : nullptr;
  int error = 0;
  if (!MarkJournalComplete(temporary.fd(), p.size, p.status, kept, &error))
    return fail("cannot write the new file", error);
  RunLinkedSaveHook(LinkedSaveStep::kJournalComplete);
  if (!temporary.NameAs(journal)) {
    if (errno == EEXIST) {
      *reason = "cannot write the file, which has several links: " + journal +
                " is in the way (left by an interrupted save; see concord check)";
      return false;
    }
    return fail("cannot name the new file", errno);
  }
  SyncDirectory(p.directory);
  RunLinkedSaveHook(LinkedSaveStep::kJournalNamed);
  const int fd = ::open(p.target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0 || status.st_ino != p.status.st_ino ||
      status.st_dev != p.status.st_dev) {
    error = fd < 0 ? errno : EBUSY;
    if (fd >= 0) ::close(fd);
    return fail("cannot write the file, which has several links", error);
  }
  // The mark finds the journal from any of the file's names; a file system
  // without extended attributes finds it from this name only.
  if (::fsetxattr(fd, kJournalAttribute, journal.data(), journal.size(), 0) == 0) ::fsync(fd);
  RunLinkedSaveHook(LinkedSaveStep::kFileMarked);
  if (!CopyIntoInode(temporary.fd(), fd, p.size, kept, &error, LinkedSaveStep::kFileHalfWritten)) {
    ::close(fd);
    temporary.Forget();
    *reason = "writing the new content into the file, which has several links, failed (" +
              Why(error) + "); its complete new content is kept in " + journal +
              ", and the next concord command that opens the file finishes the save";
    return false;
  }
  RunLinkedSaveHook(LinkedSaveStep::kFileWritten);
  ::fremovexattr(fd, kJournalAttribute);
  ::close(fd);
  RunLinkedSaveHook(LinkedSaveStep::kFileUnmarked);
  temporary.Forget();
  ::unlink(journal.c_str());
  SyncDirectoryLater(p.directory);
  p.source->Refresh();
  return true;
}

bool StageReplacement(SourceFile& source, const NewFileContent& content, const SaveOptions& options,
                      std::unique_ptr<StagedReplacement>* staged, std::string* reason) {
  staged->reset();
  auto made = std::unique_ptr<StagedReplacement>(new StagedReplacement());
  StagedReplacement::Parts& p = *made->parts_;
  p.source = &source;
  p.options = options;
  p.size = content.size;
  p.target = source.ResolvedPath();
  if (p.target.empty()) {
    *reason = "cannot find the file to replace: " + Why(errno);
    return false;
  }
  if (!Unchanged(source, p.target, &p.status, reason)) return false;
  const size_t slash = p.target.rfind('/');
  p.directory = slash == 0 ? "/" : p.target.substr(0, slash);
  p.name = p.target.substr(slash + 1);

  if (!p.temporary.Create(p.directory, p.name, reason)) return false;
  // The bytes are written by Flush, on whichever thread flushes: a batch's
  // copies then run beside each other and beside the next files' work.
  p.content = content;
  *staged = std::move(made);
  return true;
}

bool ReplaceFileSafely(SourceFile& source, const NewFileContent& content,
                       const SaveOptions& options, std::unique_ptr<SourceFile>* replacement,
                       std::string* reason) {
  replacement->reset();
  std::unique_ptr<StagedReplacement> staged;
  return StageReplacement(source, content, options, &staged, reason) && staged->Flush(reason) &&
         staged->Commit(replacement, reason);
}

bool ReplaceFileSafely(const std::string& path, std::span<const uint8_t> bytes,
                       const FileIdentity* expected, FileIdentity* identity, std::string* reason) {
  if (::access(path.c_str(), F_OK) != 0) {
    *reason = "cannot find the file to replace: " + Why(errno);
    return false;
  }
  // Under the file's lock, as every writer: a second writer waits, and a
  // journal an interrupted save left is finished before the file is
  // compared with what was read.
  std::unique_ptr<SourceFile> source = SourceFile::Open(path, OpenPurpose::kUpdate, reason);
  if (source == nullptr) return false;
  std::vector<std::string> notes;
  if (FinishInterruptedSave(path, true, &notes)) source->Refresh();
  if (expected != nullptr && source->identity() != *expected) {
    *reason = "the file changed on disk since it was read; it was left as it is";
    return false;
  }
  NewFileContent content;
  content.head = bytes;
  content.size = bytes.size();
  std::unique_ptr<SourceFile> replacement;
  if (!ReplaceFileSafely(*source, content, SaveOptions{}, &replacement, reason)) return false;
  if (identity != nullptr) *identity = replacement ? replacement->identity() : source->identity();
  return true;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, FileIdentity* identity,
                   std::string* reason) {
  std::unique_ptr<SourceFile> source = SourceFile::Open(path, OpenPurpose::kRead, reason);
  if (source == nullptr) return false;
  std::vector<uint8_t> content(static_cast<size_t>(source->Size()));
  if (!source->ReadAt(0, content, reason)) return false;
  *bytes = std::move(content);
  *identity = source->identity();
  return true;
}

}  // namespace concord::disk
