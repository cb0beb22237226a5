// SPDX-License-Identifier: MIT
#include "host/formats/mpf_index.h"

#include <cstring>
#include <limits>

#include "host/formats/byte_reader.h"

namespace concord::formats {
namespace {

// Recognises an MPF segment and produces a copy of its payload with the image offsets moved.
// ShiftMpfOffsets checks the signature and TIFF header, follows the header to the first directory,
// finds the entry list there and then patches the non-zero offsets. Positions count from the byte
// after the signature, and Order reads and writes numbers in the byte order the header names.
// Nothing reaches the caller's output until the whole list has passed.
constexpr uint8_t kApp2 = 0xE2;
constexpr char kMpfSignature[] = "MPF";  // with its NUL
constexpr uint16_t kMpEntryTag = 0xB002;
constexpr uint16_t kUndefined = 7;
constexpr size_t kMpEntrySize = 16;
constexpr size_t kIfdEntrySize = 12;

// The TIFF structure's byte order, from its header.
struct Order {
  bool big = false;
  uint16_t U16(std::span<const uint8_t> bytes, size_t at) const {
    return big ? static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1])
               : static_cast<uint16_t>((bytes[at + 1] << 8) | bytes[at]);
  }
  // Takes the most significant byte first in either order: 00 00 01 02 gives 258 when big, and 02
  // 01 00 00 gives 258 when not. The caller must have checked that four bytes from at lie within
  // bytes.
  uint32_t U32(std::span<const uint8_t> bytes, size_t at) const {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[at + (big ? i : 3 - i)];
    return value;
  }
  void PutU32(std::span<uint8_t> bytes, size_t at, uint32_t value) const {
    for (size_t i = 0; i < 4; ++i) {
      bytes[at + (big ? 3 - i : i)] = static_cast<uint8_t>(value >> (8 * i));
    }
  }
};

}  // namespace

bool IsMpfSegment(std::span<const uint8_t> file, const JpegSegment& segment) {
  return segment.marker == kApp2 && segment.payload_size >= kMpfSignatureSize &&
         std::memcmp(file.data() + segment.payload_offset, kMpfSignature, kMpfSignatureSize) == 0;
}

bool ShiftMpfOffsets(std::span<const uint8_t> payload, uint64_t tail_begin, uint64_t tail_end,
                     int64_t shift, std::vector<uint8_t>* out, std::string* problem) {
  if (payload.size() < kMpfSignatureSize ||
      std::memcmp(payload.data(), kMpfSignature, kMpfSignatureSize) != 0) {
    *problem = "the segment is not an MPF segment";
    return false;
  }
  const std::span<const uint8_t> tiff = payload.subspan(kMpfSignatureSize);
  Order order;
  if (tiff.size() >= 8 && tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42) {
    order.big = true;
  } else if (!(tiff.size() >= 8 && tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 &&
               tiff[3] == 0)) {
    *problem = "the MPF segment has no TIFF header";
    return false;
  }
  const size_t ifd = order.U32(tiff, 4);
  if (!RangeFits(ifd, 2, tiff.size())) {
    *problem = "the MPF index directory lies outside its segment";
    return false;
  }
  const size_t count = order.U16(tiff, ifd);
  if (!RangeFits(ifd + 2, count * kIfdEntrySize, tiff.size())) {
    *problem = "the MPF index directory runs past the end of its segment";
    return false;
  }
  size_t list_at = 0;
  size_t list_size = 0;
  bool found = false;
  for (size_t i = 0; i < count && !found; ++i) {
    const size_t entry = ifd + 2 + i * kIfdEntrySize;
    if (order.U16(tiff, entry) != kMpEntryTag) continue;
    found = true;
    // The count of an undefined-type value is its length in bytes, so 48 means three MP entries.
    list_size = order.U32(tiff, entry + 4);
    if (order.U16(tiff, entry + 2) != kUndefined || list_size % kMpEntrySize != 0) {
      *problem = "the MPF index's entry list is not a list of 16-byte entries";
      return false;
    }
    // Four bytes or fewer would lie in the entry itself: too short for one
    // MP entry, so an empty list is all that could.
    list_at = list_size <= 4 ? entry + 8 : order.U32(tiff, entry + 8);
    if (!RangeFits(list_at, list_size, tiff.size())) {
      *problem = "the MPF index's entry list lies outside its segment";
      return false;
    }
  }
  // Reads below go to the original and writes to this copy, so an entry refused midway leaves *out
  // as it was.
  std::vector<uint8_t> shifted(payload.begin(), payload.end());
  const std::span<uint8_t> shifted_tiff = std::span(shifted).subspan(kMpfSignatureSize);
  for (size_t at = list_at; found && at < list_at + list_size; at += kMpEntrySize) {
    const uint64_t size = order.U32(tiff, at + 4);
    const uint64_t offset = order.U32(tiff, at + 8);
    if (offset == 0) continue;  // the first image
    // The size is compared with what is left after the offset, a subtraction that the test before
    // it keeps from wrapping. With a tail from 1000 to 5000, an image at 4000 may have up to 1000
    // bytes.
    if (offset < tail_begin || offset > tail_end || size > tail_end - offset) {
      *problem = "an MPF entry points at " + std::to_string(offset) + " bytes from its header (" +
                 std::to_string(size) + " bytes), not at an image after the first";
      return false;
    }
    // Signed, since shift may be negative. A result of 0 is refused because 0 stands for the first
    // image.
    const int64_t moved = static_cast<int64_t>(offset) + shift;
    if (moved <= 0 || moved > int64_t{std::numeric_limits<uint32_t>::max()}) {
      *problem = "an MPF entry's offset would not fit once moved";
      return false;
    }
    order.PutU32(shifted_tiff, at + 8, static_cast<uint32_t>(moved));
  }
  *out = std::move(shifted);
  return true;
}

}  // namespace concord::formats
