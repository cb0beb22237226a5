// SPDX-License-Identifier: MIT
// The journal of a save written through a file's own inode (a file with
// several names keeps its inode, so that every name sees the change).
// Before the file is touched, its complete new content is flushed to a copy
// beside the name written, followed by a trailer that marks the copy
// complete and names the inode it is for, and only then named
// ".NAME.concord-journal"; the file itself gets an extended attribute that
// points at the copy, so that it is found from any of the file's names.
// Then the content goes into the inode, is flushed, and the mark and the
// copy are removed. A kill at any instant therefore leaves either the old
// content and no complete copy, or a complete copy: the next open of the
// file, through any of its names (a read and a check too), copies it in
// again and removes it, as a database replays a hot journal, and says so.
// The journal's writer holds it locked, as does whoever replays it; a
// writer holds the file's own lock from before it reads the file until the
// copy is removed, and looks for a journal once it holds that lock.
#ifndef CONCORD_HOST_SAVE_JOURNAL_H_
#define CONCORD_HOST_SAVE_JOURNAL_H_

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace concord::disk {

// The extended attribute that points from the file to its journal.
inline constexpr char kJournalAttribute[] = "user.concord.journal";

// Where the journal of the file name in directory is.
std::string JournalPath(const std::string& directory, const std::string& name);

// Appends to fd, which holds the complete new content (size bytes), the
// trailer that marks it complete for the file of status, and flushes it.
// With times, replaying it also gives the file those access and
// modification times. False with *error set to an errno value.
bool MarkJournalComplete(int fd, uint64_t size, const struct stat& status,
                         const struct timespec* times, int* error);

// The steps of a save through a file's inode and of its replay, for a test
// that stops a process at each.
enum class LinkedSaveStep {
  kJournalComplete,    // the copy holds the content and its trailer, unnamed
  kJournalNamed,       // the copy has its name
  kFileMarked,         // the file points at it
  kFileHalfWritten,    // the file is emptied and holds half the new content
  kFileWritten,        // the file holds the new content, flushed
  kFileUnmarked,       // the file's mark is gone, the journal not yet
  kReplayHalfWritten,  // a replay has written half the content
};
using LinkedSaveHook = void (*)(LinkedSaveStep step);
// The hook runs at each step; null (the default) for none.
void SetLinkedSaveHookForTesting(LinkedSaveHook hook);
void RunLinkedSaveHook(LinkedSaveStep step);

// Truncates to, copies size bytes of from into it (the hook runs at
// half_way once half is copied), sets the times when given and flushes it.
// False with *error set to an errno value.
bool CopyIntoInode(int from, int to, uint64_t size, const struct timespec* times, int* error,
                   LinkedSaveStep half_way);

// Finishes an interrupted save of the file at path (a symbolic link is
// followed) from its complete journal: the one the file's attribute points
// at and, for a writer (beside) or where the file system keeps no extended
// attributes, the one beside this name (left by a save killed before it
// marked the file, or after it took the mark away: the file then holds old
// or new content whole, but the journal must go before the next save can
// make one). The new content is copied into the file, then the journal and
// the mark are removed. A journal still held by its writer is waited for.
// notes receives a line when content was copied in, and when a journal is
// found that cannot be used (it is then left where it is). Returns true
// when the file's content was rewritten.
bool FinishInterruptedSave(const std::string& path, bool beside, std::vector<std::string>* notes);

}  // namespace concord::disk

#endif  // CONCORD_HOST_SAVE_JOURNAL_H_
