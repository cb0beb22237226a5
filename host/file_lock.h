// SPDX-License-Identifier: MIT
// Advisory whole-file locks (flock): two concord processes writing one file
// take turns, each holding the lock from its read to its save; a temporary
// file is held locked by its writer, so a cleaner can tell it is in use.
// The lock belongs to the open file description and ends when it is closed,
// also when the process is killed.
#ifndef CONCORD_HOST_FILE_LOCK_H_
#define CONCORD_HOST_FILE_LOCK_H_

namespace concord_host {

// Waits for the exclusive lock. False, with errno set, when it cannot be
// taken (not for being busy).
bool LockExclusive(int fd);
// Takes the exclusive lock only when nobody holds it.
bool TryLockExclusive(int fd);

}  // namespace concord_host

#endif  // CONCORD_HOST_FILE_LOCK_H_
