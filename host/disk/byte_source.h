// SPDX-License-Identifier: MIT
// Where the metadata readers take their bytes from: an open file read by
// range, or bytes in memory standing for a file of a given size (a save's
// output, read back before it reaches the disk; a fuzzer's input). Readers
// ask for the ranges they need and never for the whole file.
#ifndef CONCORD_HOST_BYTE_SOURCE_H_
#define CONCORD_HOST_BYTE_SOURCE_H_

#include <cstdint>
#include <span>
#include <string>

namespace concord::disk {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual uint64_t Size() const = 0;
  // Fills out with the bytes at offset. False, with a plain-words error,
  // when the range is not all there.
  virtual bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const = 0;
  // A hint that the range will be read in many small pieces soon: a file
  // asks the kernel to fetch it in one go. Bytes in memory need nothing.
  virtual void WillRead(uint64_t /*offset*/, uint64_t /*length*/) const {}
};

// Bytes in memory at the start of a file of `size` bytes (size >= the
// bytes); ranges past the bytes cannot be read.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}
  MemoryByteSource(std::span<const uint8_t> bytes, uint64_t size) : bytes_(bytes), size_(size) {}
  uint64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* reason) const override;

 private:
  std::span<const uint8_t> bytes_;
  uint64_t size_;
};

}  // namespace concord::disk

#endif  // CONCORD_HOST_BYTE_SOURCE_H_
