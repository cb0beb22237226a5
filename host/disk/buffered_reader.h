// SPDX-License-Identifier: MIT
// Small reads from a ByteSource, walking a file's chunk headers: a read
// that misses the window fills it with the bytes from there on, so a run of
// small chunks costs one read of the source, while a large chunk in between
// is skipped without being read. When the headers lie close together (a
// PNG's image data is often cut into 8 KiB chunks) the source is told to
// fetch the stretch ahead in one go, so that a file not yet in memory is
// read from the disk in long requests rather than a page at a time; the
// bytes still come into this process a window at a time. The window is the
// only memory used.
#ifndef CONCORD_HOST_BUFFERED_READER_H_
#define CONCORD_HOST_BUFFERED_READER_H_

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "host/disk/byte_source.h"

namespace concord::disk {

class BufferedReader {
 public:
  explicit BufferedReader(const ByteSource& source) : source_(source) {}

  // Fills out with the bytes at offset; reads larger than the window go to
  // the source directly. False, with the source's error, when the range is
  // not all there.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason);

 private:
  static constexpr size_t kWindow = 512;
  // A miss this close after the window means the headers are dense; the
  // source is then asked for this much ahead at a time.
  static constexpr uint64_t kDenseGap = uint64_t{32} << 10;
  static constexpr uint64_t kFetch = uint64_t{4} << 20;

  const ByteSource& source_;
  std::array<uint8_t, kWindow> window_{};
  uint64_t window_offset_ = 0;
  size_t window_size_ = 0;
  uint64_t fetched_end_ = 0;  // where the stretch last asked for ends
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_BUFFERED_READER_H_
