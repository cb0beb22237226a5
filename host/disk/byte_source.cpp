// SPDX-License-Identifier: MIT
#include "host/disk/byte_source.h"

#include <cstring>

namespace concord::disk {

// Copies a range out of the bytes held, bounded by them and not by Size(), which may be larger;
// checking offset first keeps the subtraction from wrapping.
bool MemoryByteSource::ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const {
  if (offset > bytes_.size() || out.size() > bytes_.size() - offset) {
    *reason = "the range at offset " + std::to_string(offset) + " lies past the end of the data";
    return false;
  }
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
  return true;
}

}  // namespace concord::disk
