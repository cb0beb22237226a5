// SPDX-License-Identifier: MIT
// Bounds-checked reading of untrusted bytes: every length and offset taken
// from a file goes through these before it is used, so a corrupt file gives
// a false result, never an overflow or a read past the end.
#ifndef CONCORD_HOST_BYTE_READER_H_
#define CONCORD_HOST_BYTE_READER_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace concord::formats {

// a + b, false when it does not fit.
inline bool CheckedAdd(size_t a, size_t b, size_t* out) {
  return !__builtin_add_overflow(a, b, out);
}
// offset + length lies within size.
inline bool RangeFits(size_t offset, size_t length, size_t size) {
  size_t end = 0;
  return CheckedAdd(offset, length, &end) && end <= size;
}

class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Position() const { return position_; }
  size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ == bytes_.size(); }

  bool ReadU8(uint8_t* out) {
    if (Remaining() < 1) return false;
    *out = bytes_[position_++];
    return true;
  }
  bool ReadU16BE(uint16_t* out) {
    if (Remaining() < 2) return false;
    *out = static_cast<uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return true;
  }
  bool ReadU32BE(uint32_t* out) {
    if (Remaining() < 4) return false;
    *out = (static_cast<uint32_t>(bytes_[position_]) << 24) |
           (static_cast<uint32_t>(bytes_[position_ + 1]) << 16) |
           (static_cast<uint32_t>(bytes_[position_ + 2]) << 8) | bytes_[position_ + 3];
    position_ += 4;
    return true;
  }
  bool Skip(size_t count) {
    if (Remaining() < count) return false;
    position_ += count;
    return true;
  }
  // The next count bytes, lent from the underlying storage.
  bool Take(size_t count, std::span<const uint8_t>* out) {
    if (Remaining() < count) return false;
    *out = bytes_.subspan(position_, count);
    position_ += count;
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

}  // namespace concord::formats

#endif  // CONCORD_HOST_BYTE_READER_H_
