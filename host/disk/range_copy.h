// SPDX-License-Identifier: MIT
// Copying a range of one file into another without passing it through this
// process: copy_file_range lets the kernel move the bytes (and a file
// system that can share extents share them); where it cannot, a small
// buffer is read and written in turn. Either way the memory used does not
// grow with the range. Holes of the source are skipped, so they stay holes
// in the target, which must not have data there yet.
#ifndef CONCORD_HOST_RANGE_COPY_H_
#define CONCORD_HOST_RANGE_COPY_H_

#include <cstdint>

namespace concord::disk {

// Copies length bytes at from_offset of from to to_offset of to. False with
// *reason set to an errno value; EIO when the source ends before the range.
bool CopyRange(int from, uint64_t from_offset, int to, uint64_t to_offset, uint64_t length,
               int* error);

// Writes all of size bytes at offset. False with *reason set to an errno
// value.
bool WriteAllAt(int fd, const uint8_t* bytes, uint64_t size, uint64_t offset, int* error);

}  // namespace concord::disk

#endif  // CONCORD_HOST_RANGE_COPY_H_
