// SPDX-License-Identifier: MIT
#include "host/disk/file_lock.h"

#include <sys/file.h>

#include <cerrno>
#include <utility>

namespace concord::disk {
namespace {

// Tries a lock without waiting first, and runs the thread's innermost release only when another
// holder is in the way, before blocking. Guards form a per-thread stack through outer_, so they
// must end in reverse order on the thread that made them.
thread_local BeforeLockWait* current = nullptr;
thread_local bool releasing = false;

}  // namespace

BeforeLockWait::BeforeLockWait(std::function<void()> release)
    : release_(std::move(release)), outer_(current) {
  current = this;
}

BeforeLockWait::~BeforeLockWait() { current = outer_; }

bool LockExclusive(int fd) {
  if (TryLockExclusive(fd)) return true;
  if (errno != EWOULDBLOCK) return false;
  if (current != nullptr && !releasing) {
    // Keeps a lock taken inside the release from running the release again.
    releasing = true;
    current->release_();
    releasing = false;
  }
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool TryLockExclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace concord::disk
