// SPDX-License-Identifier: MIT
#include "host/disk/directory_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>

namespace concord::disk {
namespace {

// Gathers directory names in one process-wide set under a mutex, so a directory named many times
// between flushes is synced once; a flush empties the set and syncs what it took.
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::string>& Pending() {
  static std::set<std::string>* pending = new std::set<std::string>;  // outlives exit handlers
  return *pending;
}

}  // namespace

void SyncDirectoryLater(const std::string& directory) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(SyncPendingDirectories); });
  const std::lock_guard<std::mutex> lock(Mutex());
  Pending().insert(directory);
}

void SyncPendingDirectories() {
  std::set<std::string> directories;
  {
    const std::lock_guard<std::mutex> lock(Mutex());
    // Taking the whole set at once lets the slow syncs run without the lock; names added meanwhile
    // wait for the next call.
    directories.swap(Pending());
  }
  for (const std::string& directory : directories) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace concord::disk
