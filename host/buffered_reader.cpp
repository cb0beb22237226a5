// SPDX-License-Identifier: MIT
#include "host/buffered_reader.h"

#include <algorithm>
#include <cstring>

namespace concord_host {

// Serves small reads from a window of the source's bytes, refilled from the requested offset on a
// miss; requests larger than the window bypass it.
bool BufferedReader::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* error) {
  if (out.size() > kWindow) return source_.ReadAt(offset, out, error);
  // With 50 bytes held from 100, a read of 8 at 140 fits the 10 left; subtracting avoids overflow.
  const bool inside = offset >= window_offset_ && offset - window_offset_ <= window_size_ &&
                      out.size() <= window_size_ - (offset - window_offset_);
  if (!inside) {
    const uint64_t size = source_.Size();
    const size_t fill =
        offset < size ? static_cast<size_t>(std::min<uint64_t>(kWindow, size - offset)) : 0;
    if (fill < out.size()) return source_.ReadAt(offset, out, error);  // for its error
    if (!source_.ReadAt(offset, std::span<uint8_t>(window_.data(), fill), error)) {
      // The failed read may have overwritten part of the window, so it counts as empty.
      window_size_ = 0;
      return false;
    }
    window_offset_ = offset;
    window_size_ = fill;
  }
  if (!out.empty()) std::memcpy(out.data(), window_.data() + (offset - window_offset_), out.size());
  return true;
}

}  // namespace concord_host
