// SPDX-License-Identifier: MIT
// The temporary files of a save, named so that a later run can tell whose
// they are: ".NAME.concord-PID-XXXXXX" while a new file is being written
// (it normally has no name at all until it is complete; see safe_save), and
// ".NAME.concord-journal" for the complete new content of a file with
// several links while it is written through the file's own inode
// (save_journal: the next open of the file finishes such a save). Earlier
// versions named that copy ".NAME.concord-new-PID-XXXXXX". The writer holds
// its temporary file locked. A temporary file whose writer is gone (no such
// process, and nobody holds its lock) is left over from a killed run: the
// next run that writes in the directory removes a partial one, and says so
// of an old complete one unless the file already holds the same bytes (then
// it goes too); check lists them all.
#ifndef CONCORD_HOST_TEMP_FILES_H_
#define CONCORD_HOST_TEMP_FILES_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace concord::disk {

enum class TemporaryKind {
  kPartial,   // being written; useless once its writer is gone
  kComplete,  // the whole new content of a file written through its inode, as earlier versions
              // named it
  kJournal,   // the same, with its trailer and without a process number
};

struct TemporaryFile {
  std::string path;    // in its directory
  std::string target;  // the name of the file it is for (cut to 200 bytes)
  pid_t pid = 0;       // none for a journal
  TemporaryKind kind = TemporaryKind::kPartial;

  // Whether it belongs to the file of that name.
  bool IsFor(const std::string& name) const;
};

// The name of a new temporary file for the file name, ending in "XXXXXX"
// for the caller to replace with random characters.
std::string TemporaryName(const std::string& name, TemporaryKind kind);

// The temporary file an entry of directory is, if it is one.
std::optional<TemporaryFile> ParseTemporaryName(const std::string& directory,
                                                const std::string& entry);

// Every temporary file concord left in directory, in name order.
std::vector<TemporaryFile> ListTemporaryFiles(const std::string& directory);

// No such process (for a journal: none named), and nobody holds the
// file's lock.
bool WriterIsGone(const TemporaryFile& file);

// Removes the leftovers of directory as described above (journals are
// left to the open of their file); notes receives a
// line for each complete copy kept and each leftover that could not be
// removed. The first call for a directory does the work; later calls in the
// same process return at once.
void CleanTemporaryFilesOnce(const std::string& directory, std::vector<std::string>* notes);

}  // namespace concord::disk

#endif  // CONCORD_HOST_TEMP_FILES_H_
