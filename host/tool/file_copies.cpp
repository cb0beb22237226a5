// SPDX-License-Identifier: MIT
#include "host/tool/file_copies.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/disk/descriptor.h"

namespace concord::tool {
namespace {

using disk::Descriptor;

// Makes copies of a file and carries its times over: KeepBackup goes through CopyToNewFile, which
// moves the bytes with CopyBytes, and then stamps the backup. A failure travels as errno from the
// system call to the function that puts it into *reason, so nothing that may change errno can come
// between the two. Reason lowers a leading ASCII capital because its text follows a colon.
std::string Reason(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

bool CopyBytes(int from, int to) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    ssize_t done = 0;
    while (done < got) {
      // write may take less than it was given: of 65536 bytes, 4096 taken leave 61440 to send from
      // buffer + 4096.
      const ssize_t wrote = write(to, buffer + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        // A write that returns 0 sets no errno, and the caller builds its message from errno.
        if (wrote == 0) errno = EIO;
        return false;
      }
      done += wrote;
    }
  }
}

}  // namespace

bool CopyToNewFile(const std::string& from, const std::string& to, bool* exists,
                   std::string* reason) {
  *exists = false;
  // Not blocking: a named pipe put in the file's place since it was looked
  // at must not hang the run.
  Descriptor source(open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat status {};
  if (source.get() < 0 || fstat(source.get(), &status) != 0) {
    *reason = "cannot read " + from + ": " + Reason(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    *reason = from + " is not a regular file";
    return false;
  }
  // O_EXCL makes the existence test and the creation one step, so a file that appears in the
  // meantime is not overwritten.
  Descriptor target(
      open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777));
  if (target.get() < 0) {
    *exists = errno == EEXIST;
    *reason = *exists ? to + " exists already, and concord never overwrites a file: remove it or "
                             "name another"
                      : "cannot make " + to + ": " + Reason(errno);
    return false;
  }
  if (!CopyBytes(source.get(), target.get()) || fsync(target.get()) != 0 || target.Close() != 0) {
    *reason = "cannot write " + to + ": " + Reason(errno);
    // Reached only for a file this call created, and after the message is built, since unlink may
    // change errno.
    unlink(to.c_str());
    return false;
  }
  return true;
}

std::optional<FileTimes> ReadTimes(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return std::nullopt;
  return FileTimes{status.st_atim, status.st_mtim};
}

bool SetTimes(const std::string& path, const FileTimes& times, std::string* reason) {
  const timespec both[2] = {times.access, times.modify};
  if (utimensat(AT_FDCWD, path.c_str(), both, 0) == 0) return true;
  *reason = "cannot set the modification time of " + path + ": " + Reason(errno);
  return false;
}

std::string BackupName(const std::string& file) { return file + "_original"; }

Backup KeepBackup(const std::string& file, std::string* reason) {
  const std::string backup = BackupName(file);
  bool exists = false;
  // *reason is filled for a backup that exists already too, so a caller has to go by the returned
  // value.
  if (!CopyToNewFile(file, backup, &exists, reason))
    return exists ? Backup::kKept : Backup::kFailed;
  if (const std::optional<FileTimes> times = ReadTimes(file)) {
    std::string ignored;
    SetTimes(backup, *times, &ignored);  // a backup with today's time is still a backup
  }
  return Backup::kMade;
}

}  // namespace concord::tool
