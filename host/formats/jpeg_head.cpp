// SPDX-License-Identifier: MIT
#include "host/formats/jpeg_head.h"

#include <algorithm>
#include <cstring>

namespace concord::formats {
namespace {

constexpr uint8_t kApp1 = 0xE1;
constexpr uint8_t kApp2 = 0xE2;
// The standard XMP packet's segment; an extended packet's signature differs.
constexpr char kXmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and its NUL
constexpr size_t kXmpHeader = sizeof kXmpSignature;
constexpr char kIccSignature[] = "ICC_PROFILE";  // then a NUL, the chunk's number and the count
constexpr size_t kIccHeader = 14;
// A profile starts with a 128-byte header; exiv2 refuses a smaller one.
constexpr uint64_t kProfileHeader = 128;
// Most heads fit the first read; a longer one is read on in growing steps.
constexpr size_t kFirstRead = 16 * 1024;

bool IsIccSegment(std::span<const uint8_t> file, const JpegSegment& segment) {
  // As exiv2 recognises one: the signature's eleven letters.
  return segment.marker == kApp2 && segment.payload_size >= 11 &&
         std::memcmp(file.data() + segment.payload_offset, kIccSignature, 11) == 0;
}

bool IsXmpSegment(std::span<const uint8_t> file, const JpegSegment& segment) {
  return segment.marker == kApp1 && segment.payload_size >= kXmpHeader &&
         std::memcmp(file.data() + segment.payload_offset, kXmpSignature, kXmpHeader) == 0;
}

}  // namespace

bool ReadJpegHead(const disk::ByteSource& source, JpegHead* head, std::string* reason) {
  const uint64_t size = source.Size();
  head->file_size = size;
  std::vector<uint8_t>& bytes = head->bytes;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, kFirstRead)));
  if (!source.ReadAt(0, bytes, reason)) return false;
  for (;;) {
    bool cut_short = false;
    if (ParseJpegLayout(bytes, &head->layout, reason, &cut_short)) {
      bytes.resize(head->layout.scan_offset);
      bytes.shrink_to_fit();
      return true;
    }
    if (!cut_short) return false;
    if (bytes.size() == size) {
      *reason = "corrupt JPEG file: the file ends before its image data";
      return false;
    }
    const size_t read = bytes.size();
    bytes.resize(static_cast<size_t>(std::min<uint64_t>(size, uint64_t{read} * 4)));
    if (!source.ReadAt(read, std::span(bytes).subspan(read), reason)) return false;
  }
}

std::vector<std::span<const uint8_t>> XmpPackets(const JpegHead& head) {
  std::vector<std::span<const uint8_t>> packets;
  for (const JpegSegment& segment : head.layout.segments) {
    if (!IsXmpSegment(head.bytes, segment)) continue;
    packets.push_back(
        std::span<const uint8_t>(head.bytes)
            .subspan(segment.payload_offset + kXmpHeader, segment.payload_size - kXmpHeader));
  }
  return packets;
}

std::string IccProfileProblem(const JpegHead& head) {
  uint64_t declared = 0;
  uint64_t held = 0;
  size_t chunks = 0;
  for (const JpegSegment& segment : head.layout.segments) {
    if (!IsIccSegment(head.bytes, segment)) continue;
    if (segment.payload_size < kIccHeader + 4) {
      return "a segment of " + std::to_string(segment.payload_size) +
             " bytes is too short to hold a part of a profile";
    }
    const uint8_t* data = head.bytes.data() + segment.payload_offset + kIccHeader;
    if (chunks++ == 0) {
      declared = (uint64_t{data[0]} << 24) | (uint64_t{data[1]} << 16) | (uint64_t{data[2]} << 8) |
                 data[3];
    }
    held += segment.payload_size - kIccHeader;
  }
  if (chunks == 0) return {};
  if (declared < kProfileHeader)
    return "it declares " + std::to_string(declared) + " bytes, fewer than a profile's header";
  // One chunk may carry padding after the profile; several must add up.
  if (chunks == 1 ? declared <= held : declared == held) return {};
  return "it declares " + std::to_string(declared) + " bytes and its segments hold " +
         std::to_string(held);
}

}  // namespace concord::formats
