// SPDX-License-Identifier: MIT
// What a save writes: the rebuilt metadata from memory at the start of the
// new file, then ranges of the old file copied to their new places by the
// kernel. The image data never passes through the process.
#ifndef CONCORD_HOST_NEW_FILE_H_
#define CONCORD_HOST_NEW_FILE_H_

#include <cstdint>
#include <span>
#include <vector>

namespace concord_host {

struct RangeCopy {
  uint64_t from = 0;  // offset in the old file
  uint64_t to = 0;    // offset in the new file
  uint64_t length = 0;
};

struct NewFileContent {
  std::span<const uint8_t> head;  // written at offset 0
  std::vector<RangeCopy> copies;  // after the head, in order, not overlapping it
  uint64_t size = 0;              // of the whole new file; what nothing covers reads as zeros
};

}  // namespace concord_host

#endif  // CONCORD_HOST_NEW_FILE_H_
