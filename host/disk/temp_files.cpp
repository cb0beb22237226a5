// SPDX-License-Identifier: MIT
#include "host/disk/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "host/disk/descriptor.h"
#include "host/disk/file_lock.h"

namespace concord::disk {
namespace {

// Names the temporary files of a save, recognises such names in a directory, and clears away what
// killed runs left there. ParseTemporaryName takes apart what TemporaryName builds, so a change to
// the layout of one must be made in the other. Listing passes each directory entry through the
// parser, and the clean-up works on that list. Whether a leftover may go rests on two tests
// together: its process number is no longer in use, and its lock can be taken.
constexpr char kMark[] = ".concord-";
constexpr char kCompleteMark[] = "new-";
constexpr char kJournalMark[] = "journal";
// A name cut here leaves room for the mark, the pid and the random letters
// within the 255 bytes a file name may have.
constexpr size_t kTargetInName = 200;
// Must equal the count of X's that TemporaryName appends, or the parser rejects the names made
// here.
constexpr size_t kRandomPart = 6;

// Signal 0 delivers nothing and only asks whether the process exists. A failure with EPERM means
// it exists under another user, so only ESRCH counts as gone. Zero and negative numbers would
// address process groups, hence the first test.
bool ProcessIsGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

// Any error or short read of b counts as a difference, so a true result means that every byte was
// compared. Two empty files are equal.
bool SameBytes(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0 || sa.st_size != sb.st_size) return false;
  constexpr size_t kChunk = 64 * 1024;
  const auto left = std::make_unique<char[]>(kChunk);
  const auto right = std::make_unique<char[]>(kChunk);
  for (off_t at = 0; at < sa.st_size;) {
    const ssize_t n = ::pread(a, left.get(), kChunk, at);
    if (n <= 0 || ::pread(b, right.get(), static_cast<size_t>(n), at) != n ||
        std::memcmp(left.get(), right.get(), static_cast<size_t>(n)) != 0)
      return false;
    at += n;
  }
  return true;
}

std::string Dir(const std::string& directory) { return directory.empty() ? "." : directory; }

}  // namespace

bool TemporaryFile::IsFor(const std::string& name) const {
  // A target of exactly 200 bytes may have been cut, so it matches every name that begins with it;
  // a shorter one must match whole.
  return name == target || (target.size() == kTargetInName && name.rfind(target, 0) == 0);
}

std::string TemporaryName(const std::string& name, TemporaryKind kind) {
  // For "a.jpg" and process 42 this gives ".a.jpg.concord-42-XXXXXX", or
  // ".a.jpg.concord-new-42-XXXXXX" for a complete copy.
  std::string text = "." + name.substr(0, kTargetInName) + kMark;
  if (kind == TemporaryKind::kComplete) text += kCompleteMark;
  return text + std::to_string(::getpid()) + "-XXXXXX";
}

std::optional<TemporaryFile> ParseTemporaryName(const std::string& directory,
                                                const std::string& entry) {
  // The last mark counts, so a file whose own name contains ".concord-" keeps its full target. A
  // mark below position 2 would leave no target between the leading dot and itself.
  const size_t mark = entry.rfind(kMark);
  if (entry.size() < 2 || entry[0] != '.' || mark == std::string::npos || mark < 2)
    return std::nullopt;
  TemporaryFile file;
  file.target = entry.substr(1, mark - 1);
  std::string rest = entry.substr(mark + sizeof kMark - 1);
  if (rest == kJournalMark) {
    file.kind = TemporaryKind::kJournal;
    file.path = (directory.empty() ? std::string() : directory + "/") + entry;
    return file;
  }
  if (rest.rfind(kCompleteMark, 0) == 0) {
    file.kind = TemporaryKind::kComplete;
    rest = rest.substr(sizeof kCompleteMark - 1);
  }
  // In "42-abcdef" the dash is at 2 and 9 - 2 - 1 = 6 characters follow. At most nine digits are
  // accepted, which keeps the number within a 32-bit pid_t and stol from throwing.
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || rest.size() - dash - 1 != kRandomPart || dash > 9)
    return std::nullopt;
  for (size_t i = 0; i < dash; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(rest[i]))) return std::nullopt;
  }
  for (size_t i = dash + 1; i < rest.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(rest[i]))) return std::nullopt;
  }
  file.pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
  file.path = (directory.empty() ? std::string() : directory + "/") + entry;
  return file;
}

std::vector<TemporaryFile> ListTemporaryFiles(const std::string& directory) {
  std::vector<TemporaryFile> found;
  DIR* dir = ::opendir(Dir(directory).c_str());
  // A directory that cannot be opened looks the same to the caller as one without leftovers.
  if (dir == nullptr) return found;
  while (const dirent* entry = ::readdir(dir)) {
    if (auto file = ParseTemporaryName(directory, entry->d_name)) found.push_back(*file);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const TemporaryFile& a, const TemporaryFile& b) { return a.path < b.path; });
  return found;
}

bool WriterIsGone(const TemporaryFile& file) {
  // A journal carries no process number, so its lock alone decides. A file that cannot be opened
  // is reported as still having its writer.
  if (file.kind != TemporaryKind::kJournal && !ProcessIsGone(file.pid)) return false;
  Descriptor fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return fd.get() >= 0 && TryLockExclusive(fd.get());
}

void CleanTemporaryFilesOnce(const std::string& directory, std::vector<std::string>* notes) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    // The directory is entered before the work starts: a second thread returns at once, perhaps
    // while the first is still cleaning, and a failed removal is not tried again in this process.
    if (!cleaned.insert(Dir(directory)).second) return;
  }
  for (const TemporaryFile& file : ListTemporaryFiles(directory)) {
    if (file.kind == TemporaryKind::kJournal) continue;
    Descriptor fd(::open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // Only what is plainly ours: a regular file of this user (or any, for
    // root), whose writer is gone and whose lock nobody holds.
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        (status.st_uid != ::geteuid() && ::geteuid() != 0) || !ProcessIsGone(file.pid) ||
        !TryLockExclusive(fd.get()))
      continue;
    if (file.kind == TemporaryKind::kComplete) {
      const std::string target = (directory.empty() ? "" : directory + "/") + file.target;
      Descriptor original(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      // The copy may be the only whole version of the content, so it is removed only when the
      // target can be read and is identical.
      if (original.get() < 0 || !SameBytes(fd.get(), original.get())) {
        notes->push_back("an interrupted save of " + target + " left its complete new content in " +
                         file.path + "; the file itself may be incomplete: compare the two and " +
                         "move the copy over the file, or remove the copy");
        continue;
      }
    }
    // Another process of the same run may have removed it first.
    if (::unlink(file.path.c_str()) != 0 && errno != ENOENT) {
      notes->push_back("cannot remove " + file.path +
                       ", left over from an interrupted save: " + std::strerror(errno));
    }
  }
}

}  // namespace concord::disk
