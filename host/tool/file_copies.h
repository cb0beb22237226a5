// SPDX-License-Identifier: MIT
// The copies a change may make beside the store's own save: the new file
// of -o, the FILE_original of --backup, and the file times -P keeps. A copy
// never replaces an existing file.
#ifndef CONCORD_HOST_TOOL_FILE_COPIES_H_
#define CONCORD_HOST_TOOL_FILE_COPIES_H_

#include <sys/stat.h>

#include <optional>
#include <string>

namespace concord::tool {

// Copies the regular file from into the new file to, with from's
// permission bits (less the umask), and flushes it to the disk. Fails,
// with *reason and *exists set, when to exists already; on any failure
// nothing is left at to.
bool CopyToNewFile(const std::string& from, const std::string& to, bool* exists,
                   std::string* reason);

struct FileTimes {
  timespec access{};
  timespec modify{};
};
std::optional<FileTimes> ReadTimes(const std::string& path);
// Sets both times of the file a path names (following a symbolic link).
bool SetTimes(const std::string& path, const FileTimes& times, std::string* reason);

enum class Backup { kMade, kKept, kFailed };
// Copies file to file + "_original", keeping its times; an existing
// backup is left as it is (kKept), so that it stays the oldest original.
Backup KeepBackup(const std::string& file, std::string* reason);
std::string BackupName(const std::string& file);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_FILE_COPIES_H_
