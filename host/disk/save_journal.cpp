// SPDX-License-Identifier: MIT
#include "host/disk/save_journal.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/disk/descriptor.h"
#include "host/disk/file_lock.h"
#include "host/disk/range_copy.h"

namespace concord::disk {
namespace {

// Keeps a file with several links recoverable while its new content is written through its own
// inode. A save ends its complete copy with a trailer through MarkJournalComplete, gives it the
// journal name, then calls CopyIntoInode to overwrite the file. FinishInterruptedSave looks for a
// journal by the file's extended attribute and, when asked, by the name beside it, and Replay
// checks the trailer and the inode before copying the content in again. The journal must be
// complete before it is named and must stay until the file is flushed, since in between it can be
// the sole whole copy.
constexpr char kJournalEnding[] = ".concord-journal";
// A name cut here leaves room for the dot and the ending within the 255
// bytes of a file name; the trailer's inode tells two cut names apart.
constexpr size_t kNameInJournal = 200;

// The trailer: a mark, the content's size, the device and inode of the file
// it is for, whether the times are to be set, and the access and
// modification times; numbers little-endian.
constexpr char kTrailerMark[16] = {'c', 'o', 'n', 'c', 'o', 'r', 'd', '-',
                                   'j', 'o', 'u', 'r', 'n', 'a', 'l', '\n'};
// The trailer is 80 bytes and sits directly after the content: for 1000 bytes of content it starts
// at offset 1000 and the journal is 1080 bytes long.
constexpr size_t kTrailerSize = 16 + 8 * 8;

// The times hold access first and modification second, the order futimens takes, and count only
// when has_times is set.
struct Trailer {
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool has_times = false;
  struct timespec times[2]{};
};

std::atomic<LinkedSaveHook> hook{nullptr};

// Shifts rather than a memcpy keep the byte order the same on any machine: 0x0102 is stored as 02
// 01 and six zeros.
void PutNumber(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetNumber(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// Finds the trailer by counting back from the end of the file. The fields may be filled in even
// when the result is false, so they are to be used only after true.
bool ReadTrailer(int fd, uint64_t file_size, Trailer* trailer) {
  if (file_size < kTrailerSize) return false;
  std::array<uint8_t, kTrailerSize> bytes{};
  const off_t at = static_cast<off_t>(file_size - kTrailerSize);
  if (::pread(fd, bytes.data(), bytes.size(), at) != static_cast<ssize_t>(bytes.size()))
    return false;
  if (std::memcmp(bytes.data(), kTrailerMark, sizeof kTrailerMark) != 0) return false;
  const uint8_t* number = bytes.data() + sizeof kTrailerMark;
  trailer->size = GetNumber(number);
  trailer->device = GetNumber(number + 8);
  trailer->inode = GetNumber(number + 16);
  const uint64_t flags = GetNumber(number + 24);
  trailer->has_times = (flags & 1) != 0;
  for (int i = 0; i < 2; ++i) {
    trailer->times[i].tv_sec = static_cast<time_t>(GetNumber(number + 32 + 16 * i));
    trailer->times[i].tv_nsec = static_cast<long>(GetNumber(number + 40 + 16 * i));
  }
  // The recorded size must fit the file exactly: a journal of 1080 bytes has to say 1000, so one
  // cut short or grown is refused. Unknown flag bits are refused too, and nanoseconds must be
  // below one second because futimens rejects or specially treats values beyond that.
  return (flags & ~uint64_t{1}) == 0 && trailer->size == file_size - kTrailerSize &&
         (!trailer->has_times ||
          (trailer->times[0].tv_nsec >= 0 && trailer->times[0].tv_nsec < 1000000000 &&
           trailer->times[1].tv_nsec >= 0 && trailer->times[1].tv_nsec < 1000000000));
}

// Compares the first size bytes of a with the whole of b. Only b's length is checked, because a is
// the journal and is longer by its trailer. A read error counts as a difference, which makes
// Replay copy the content again.
bool SameContent(int a, int b, uint64_t size) {
  struct stat status {};
  if (::fstat(b, &status) != 0 || static_cast<uint64_t>(status.st_size) != size) return false;
  constexpr size_t kChunk = 256 * 1024;
  const auto left = std::make_unique<char[]>(kChunk);
  const auto right = std::make_unique<char[]>(kChunk);
  for (uint64_t at = 0; at < size;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, size - at));
    const ssize_t n = ::pread(a, left.get(), want, static_cast<off_t>(at));
    // The first read may be short, so the second asks for just the n bytes it returned and both
    // advance together.
    if (n <= 0 || ::pread(b, right.get(), static_cast<size_t>(n), static_cast<off_t>(at)) != n ||
        std::memcmp(left.get(), right.get(), static_cast<size_t>(n)) != 0)
      return false;
    at += static_cast<uint64_t>(n);
  }
  return true;
}

// Puts a removed journal's absence on the disk, as the name could otherwise come back after a
// crash and be replayed. Failure is not reported.
void SyncDirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

// The journal beside the name path has (the target's name, for a symbolic
// link); empty when the path cannot be looked at.
std::string BesidePath(const std::string& path) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return {};
  std::string real = path;
  if (S_ISLNK(link.st_mode)) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return {};
    real = resolved.get();
  }
  const size_t slash = real.rfind('/');
  if (slash == std::string::npos) return JournalPath(".", real);
  // A file directly under the root has its slash at 0, where the substring would be empty, so the
  // directory is given as "/".
  return JournalPath(slash == 0 ? "/" : real.substr(0, slash), real.substr(slash + 1));
}

// Filters what the attribute says before it is used as a path: it must be absolute, and its last
// part needs a dot, at least one more character and the ending. The shortest name accepted has 18
// characters.
bool LooksLikeAJournal(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t ending = sizeof kJournalEnding - 1;
  return !path.empty() && path[0] == '/' && name.size() > ending + 1 && name[0] == '.' &&
         name.compare(name.size() - ending, ending, kJournalEnding) == 0;
}

std::string Why(int error) { return std::strerror(error); }

// Replays one journal into the file at path. via_mark: the file's
// attribute named it.
bool Replay(const std::string& path, const std::string& journal, bool via_mark,
            std::vector<std::string>* notes) {
  // O_NONBLOCK keeps the open from waiting on a FIFO under this name, and O_NOFOLLOW refuses a
  // symbolic link; the regular file check comes after the lock.
  Descriptor copy(::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (copy.get() < 0) {
    // A mark left behind by a save killed after its journal went.
    if (via_mark && errno == ENOENT) ::removexattr(path.c_str(), kJournalAttribute);
    return false;
  }
  // Its writer, or another process replaying it, holds it while at work.
  if (!LockExclusive(copy.get())) return false;
  struct stat status {};
  struct stat named {};
  if (::fstat(copy.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      ::lstat(journal.c_str(), &named) != 0 || named.st_ino != status.st_ino ||
      named.st_dev != status.st_dev)
    return false;  // finished and removed meanwhile
  const bool ours = status.st_uid == ::geteuid() || ::geteuid() == 0;
  Trailer trailer;
  if (!ReadTrailer(copy.get(), static_cast<uint64_t>(status.st_size), &trailer)) {
    // Named only once complete, so never a journal of this host's: a copy
    // that is of no use to anyone.
    if (ours) ::unlink(journal.c_str());
    return false;
  }
  Descriptor file(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    const std::string why = Why(errno);
    notes->push_back("an interrupted save left the complete new content of " + path + " in " +
                     journal + ", but the file cannot be opened to finish it (" + why +
                     "); it may be incomplete");
    return false;
  }
  struct stat target {};
  if (::fstat(file.get(), &target) != 0 || !S_ISREG(target.st_mode)) return false;
  if (target.st_ino != trailer.inode || target.st_dev != status.st_dev) {
    if (via_mark) {
      // A copy of the file made with its attributes still points at the
      // original's journal.
      ::fremovexattr(file.get(), kJournalAttribute);
    } else {
      notes->push_back("an interrupted save left " + journal + " for a file that is no longer " +
                       path + "; it was left as it is");
    }
    return false;
  }
  // A journal is accepted when its owner also owns the file, or when it belongs to the current
  // user, or when that user is root. With user 1000 replaying into a file of their own, a journal
  // owned by 1001 is left alone.
  if (status.st_uid != target.st_uid && !ours) return false;
  const struct timespec* times = trailer.has_times ? trailer.times : nullptr;
  bool rewritten = false;
  // Equal content means the save was stopped after its copy but before its clean-up, so the file
  // needs only a flush before the journal can go.
  if (!SameContent(copy.get(), file.get(), trailer.size)) {
    int error = 0;
    if (!CopyIntoInode(copy.get(), file.get(), trailer.size, times, &error,
                       LinkedSaveStep::kReplayHalfWritten)) {
      notes->push_back("an interrupted save left the complete new content of " + path + " in " +
                       journal + ", but it could not be copied in (" + Why(error) +
                       "); the file may be incomplete, and the next open tries again");
      return false;
    }
    rewritten = true;
  } else if (::fsync(file.get()) != 0) {
    return false;
  }
  ::fremovexattr(file.get(), kJournalAttribute);
  // Reached only once the file's content is flushed. The mark goes before the journal, so a stop
  // between the two leaves a journal that can still be found by its name.
  if (::unlink(journal.c_str()) == 0) SyncDirectoryOf(journal);
  if (rewritten) {
    notes->push_back("an interrupted save had left " + path +
                     " incomplete; it was finished from the complete new content in " + journal);
  }
  // True only when content was copied in, which tells a caller that what it knew of the file is
  // out of date.
  return rewritten;
}

}  // namespace

std::string JournalPath(const std::string& directory, const std::string& name) {
  // The name "a.jpg" in "/p" gives "/p/.a.jpg.concord-journal"; a directory already ending in a
  // slash gets no second one.
  return directory + (directory.empty() || directory.back() != '/' ? "/." : ".") +
         name.substr(0, kNameInJournal) + kJournalEnding;
}

// Expects fd to hold exactly size bytes of content already. Commit calls this before it names the
// file, so a journal found under its name has its trailer on the disk.
bool MarkJournalComplete(int fd, uint64_t size, const struct stat& status,
                         const struct timespec* times, int* error) {
  std::array<uint8_t, kTrailerSize> bytes{};
  std::memcpy(bytes.data(), kTrailerMark, sizeof kTrailerMark);
  uint8_t* number = bytes.data() + sizeof kTrailerMark;
  PutNumber(number, size);
  PutNumber(number + 8, status.st_dev);
  PutNumber(number + 16, status.st_ino);
  PutNumber(number + 24, times != nullptr ? 1 : 0);
  for (int i = 0; i < 2 && times != nullptr; ++i) {
    PutNumber(number + 32 + 16 * i, static_cast<uint64_t>(times[i].tv_sec));
    PutNumber(number + 40 + 16 * i, static_cast<uint64_t>(times[i].tv_nsec));
  }
  if (!WriteAllAt(fd, bytes.data(), bytes.size(), size, error)) return false;
  // Cuts off anything beyond the trailer, which ReadTrailer looks for at the very end.
  if (::ftruncate(fd, static_cast<off_t>(size + kTrailerSize)) != 0 || ::fsync(fd) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

// From the first truncation until the final flush the target is incomplete, so the caller must
// hold the full content in from and keep it on failure. Bytes of from beyond size, such as the
// trailer, are not copied.
bool CopyIntoInode(int from, int to, uint64_t size, const struct timespec* times, int* error,
                   LinkedSaveStep half_way) {
  // Emptied first: the copy leaves the source's holes as holes, which must
  // not keep old data.
  if (::ftruncate(to, 0) != 0) {
    *error = errno;
    return false;
  }
  // The split gives the hook a point with the file half written: for 5 bytes, 2 are copied before
  // it and 3 after.
  const uint64_t half = size / 2;
  if (!CopyRange(from, 0, to, 0, half, error)) return false;
  RunLinkedSaveHook(half_way);
  if (!CopyRange(from, half, to, half, size - half, error)) return false;
  // A hole at the end is skipped by CopyRange and leaves the file short, so its length is set
  // here. The times follow the last change of content, which would overwrite them, and the flush
  // comes last to cover both.
  if (::ftruncate(to, static_cast<off_t>(size)) != 0 ||
      (times != nullptr && ::futimens(to, times) != 0) || ::fsync(to) != 0) {
    *error = errno;
    return false;
  }
  return true;
}

// With beside false, only a journal named by the file's mark is replayed, unless the file system
// has no extended attributes. Returns whether the file was rewritten; problems go to notes.
bool FinishInterruptedSave(const std::string& path, bool beside, std::vector<std::string>* notes) {
  std::array<char, PATH_MAX + 1> value{};
  const ssize_t got = ::getxattr(path.c_str(), kJournalAttribute, value.data(), value.size());
  std::string marked;
  if (got > 0) {
    marked.assign(value.data(), static_cast<size_t>(got));
    if (!LooksLikeAJournal(marked)) marked.clear();
  } else if (got < 0 && (errno == ENOTSUP || errno == EOPNOTSUPP)) {
    beside = true;  // no marks here: the name written is all there is to go by
  } else if (got < 0 && errno == ENOENT) {
    return false;  // no such file: opening it says why
  }
  bool rewritten = false;
  if (!marked.empty()) rewritten = Replay(path, marked, true, notes);
  if (!beside) return rewritten;
  const std::string journal = BesidePath(path);
  struct stat status {};
  // A journal already tried through the mark is not tried twice. Replay stands before the || so
  // that it runs even when the first replay rewrote the file.
  if (!journal.empty() && journal != marked && ::lstat(journal.c_str(), &status) == 0)
    rewritten = Replay(path, journal, false, notes) || rewritten;
  return rewritten;
}

void SetLinkedSaveHookForTesting(LinkedSaveHook function) { hook.store(function); }

void RunLinkedSaveHook(LinkedSaveStep step) {
  // The pointer is loaded once, so a hook cleared by another thread between the test and the call
  // cannot lead to a call through null.
  if (const LinkedSaveHook function = hook.load(std::memory_order_relaxed)) function(step);
}

}  // namespace concord::disk
