// SPDX-License-Identifier: MIT
#include "host/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace concord_host {

bool LockExclusive(int fd) {
  while (::flock(fd, LOCK_EX) != 0) {
    // A signal can end the wait with EINTR before the lock is taken, so the call is repeated.
    if (errno != EINTR) return false;
  }
  return true;
}

bool TryLockExclusive(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // A lock held elsewhere gives EWOULDBLOCK and returns false like any other error; errno tells
    // them apart.
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace concord_host
