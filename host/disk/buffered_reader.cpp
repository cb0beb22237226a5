// SPDX-License-Identifier: MIT
#include "host/disk/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace concord::disk {

bool BufferedReader::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) {
  const uint64_t window_end = window_offset_ + window_size_;
  const bool inside =
      offset >= window_offset_ && offset <= window_end && out.size() <= window_end - offset;
  if (!inside) {
    const uint64_t size = source_.Size();
    // Headers close after the window: the stretch ahead is asked for in
    // one go, and the next one when the walk is halfway through it, so
    // that it is on its way before the walk gets there.
    const bool dense = window_size_ > 0 && offset >= window_end && offset - window_end <= kDenseGap;
    if (dense && offset < size && offset + kFetch / 2 >= fetched_end_) {
      const uint64_t from = std::max(offset, fetched_end_);
      fetched_end_ = from + std::min<uint64_t>(kFetch, size - std::min(from, size));
      if (fetched_end_ > from) source_.WillRead(from, fetched_end_ - from);
    }
    const size_t fill =
        offset < size ? static_cast<size_t>(std::min<uint64_t>(kWindow, size - offset)) : 0;
    if (out.size() > kWindow || fill < out.size()) return source_.ReadAt(offset, out, reason);
    window_size_ = 0;
    if (!source_.ReadAt(offset, std::span<uint8_t>(window_.data(), fill), reason)) return false;
    window_offset_ = offset;
    window_size_ = fill;
  }
  if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - window_offset_), out.size());
  return true;
}

}  // namespace concord::disk
