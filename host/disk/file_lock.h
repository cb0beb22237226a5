// SPDX-License-Identifier: MIT
// Advisory whole-file locks (flock): two concord processes writing one file
// take turns, each holding the lock from its read to its save; a temporary
// file is held locked by its writer, so a cleaner can tell it is in use.
// The lock belongs to the open file description and ends when it is closed,
// also when the process is killed.
//
// A thread that holds locks of its own while it takes the next one (a batch
// of saves, each original locked until its new file is in place) names what
// releases them: it runs before the thread waits for a lock another holds,
// so two runs that each wait for a file the other holds never wait forever.
#ifndef CONCORD_HOST_FILE_LOCK_H_
#define CONCORD_HOST_FILE_LOCK_H_

#include <functional>

namespace concord::disk {

// Waits for the exclusive lock, having first run the thread's release when
// another holds it. False, with errno set, when it cannot be taken (not for
// being busy).
bool LockExclusive(int fd);
// Takes the exclusive lock only when nobody holds it.
bool TryLockExclusive(int fd);

// While one lives, release runs on its thread before LockExclusive waits.
// The innermost one counts; release must not take locks itself.
class BeforeLockWait {
 public:
  explicit BeforeLockWait(std::function<void()> release);
  ~BeforeLockWait();
  BeforeLockWait(const BeforeLockWait&) = delete;
  BeforeLockWait& operator=(const BeforeLockWait&) = delete;

 private:
  friend bool LockExclusive(int fd);
  std::function<void()> release_;
  BeforeLockWait* outer_;
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_FILE_LOCK_H_
