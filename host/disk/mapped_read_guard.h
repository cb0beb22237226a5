// SPDX-License-Identifier: MIT
// Reads through a memory map of a file that another program may shorten
// meanwhile. A read of a mapped page past the new end of the file raises
// SIGBUS, which would end the process and the batch it runs. While a guard
// lives, a SIGBUS on its range is caught: a page of zeros is mapped over
// the page that faulted, the read goes on with those zeros, and the guard
// remembers it, so that its owner turns the whole read into that file's
// error ("the file changed while it was read") once the code reading the map
// is done. No jump crosses the code that reads the map, which may be a
// library's. A SIGBUS outside every guard's range goes to the handler that
// was there before (by default, it ends the process as before).
//
// The handler is installed when the first guard is made and stays; there
// are kGuardedMaps slots, shared by the threads of the process.
#ifndef CONCORD_HOST_MAPPED_READ_GUARD_H_
#define CONCORD_HOST_MAPPED_READ_GUARD_H_

#include <cstddef>

namespace concord::disk {

inline constexpr size_t kGuardedMaps = 256;

class MappedReadGuard {
 public:
  // Guards the length bytes at start (a map the caller made).
  MappedReadGuard(const void* start, size_t length);
  ~MappedReadGuard();
  MappedReadGuard(const MappedReadGuard&) = delete;
  MappedReadGuard& operator=(const MappedReadGuard&) = delete;

  // False when every slot was taken (or the handler could not be
  // installed): the range is not guarded, and the caller must read the file
  // some other way.
  bool Active() const { return slot_ >= 0; }
  // Whether a read of the range faulted since the guard was made.
  bool Faulted() const;

 private:
  int slot_ = -1;
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_MAPPED_READ_GUARD_H_
