// SPDX-License-Identifier: MIT
// The flush of a directory after renames into it, made once for a batch of
// saves instead of once per file: a save renames its flushed new file into
// place and leaves the directory to be flushed later. Until then a crash
// may undo the rename, which leaves the old file whole, never a mix. The
// pending flushes are made by SyncPendingDirectories, which a run calls
// when its saves are done, and at the latest when the process exits
// normally.
#ifndef CONCORD_HOST_DIRECTORY_SYNC_H_
#define CONCORD_HOST_DIRECTORY_SYNC_H_

#include <string>

namespace concord::disk {

void SyncDirectoryLater(const std::string& directory);

// Flushes every directory waiting for it. A failure loses no data (the
// renames are in the file system, only perhaps not yet on the disk) and is
// not reported.
void SyncPendingDirectories();

}  // namespace concord::disk

#endif  // CONCORD_HOST_DIRECTORY_SYNC_H_
