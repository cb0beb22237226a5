// SPDX-License-Identifier: MIT
// JPEG files laid out byte by byte for the head rewrite's tests: segments
// of every kind a head holds, an MPF index, the trailers some writers put
// after the image, and a byte source that tells which ranges were read.
#ifndef CONCORD_TESTS_FORMATS_JPEG_REWRITE_TEST_BYTES_H_
#define CONCORD_TESTS_FORMATS_JPEG_REWRITE_TEST_BYTES_H_

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/formats/jpeg_head.h"

namespace concord::formats::testing_bytes {

using Bytes = std::vector<uint8_t>;

inline Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline void PutU32(Bytes* out, uint32_t value, bool big) {
  for (int i = 0; i < 4; ++i)
    out->push_back(static_cast<uint8_t>(value >> (big ? 24 - 8 * i : 8 * i)));
}
inline void PutU16(Bytes* out, uint16_t value, bool big) {
  out->push_back(static_cast<uint8_t>(big ? value >> 8 : value));
  out->push_back(static_cast<uint8_t>(big ? value : value >> 8));
}
inline uint32_t GetU32(std::span<const uint8_t> bytes, size_t at, bool big) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | bytes[at + (big ? i : 3 - i)];
  return value;
}

// A marker segment with its length field.
inline Bytes Segment(uint8_t marker, const Bytes& payload) {
  Bytes out = {0xFF, marker, static_cast<uint8_t>((payload.size() + 2) >> 8),
               static_cast<uint8_t>((payload.size() + 2) & 0xFF)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
// A signature (its NULs written out) and filler bytes.
inline Bytes Payload(std::string_view signature, size_t filler, uint8_t seed = 1) {
  Bytes out = Text(signature);
  for (size_t i = 0; i < filler; ++i) out.push_back(static_cast<uint8_t>(seed + 7 * i));
  return out;
}

inline const Bytes kSoi = {0xFF, 0xD8};
inline const Bytes kEoi = {0xFF, 0xD9};

inline Bytes Jfif() { return Segment(0xE0, Payload(std::string_view("JFIF\0\x01\x02", 7), 7, 0)); }
inline Bytes Jfxx() { return Segment(0xE0, Payload(std::string_view("JFXX\0\x10", 6), 12)); }
inline Bytes ExifSegment(const Bytes& tiff) {
  return Segment(0xE1, Join({Text(std::string_view("Exif\0\0", 6)), tiff}));
}
inline Bytes XmpSegment(const Bytes& packet) {
  return Segment(0xE1,
                 Join({Text(std::string_view("http://ns.adobe.com/xap/1.0/\0", 29)), packet}));
}
inline Bytes ExtendedXmpSegment() {
  return Segment(0xE1, Payload(std::string_view("http://ns.adobe.com/xmp/extension/\0", 35), 80));
}
inline Bytes PhotoshopSegment(const Bytes& block) {
  return Segment(0xED, Join({Text(std::string_view("Photoshop 3.0\0", 14)), block}));
}
inline Bytes IccSegment() {
  return Segment(0xE2, Payload(std::string_view("ICC_PROFILE\0\x01\x01", 14), 140));
}
// A small TIFF block standing for Exif (the rewrite never looks inside).
inline Bytes Tiff(size_t filler, uint8_t seed) {
  return Join({Text(std::string_view("MM\0*\0\0\0\x08", 8)), Payload("", filler, seed)});
}
inline Bytes Packet(size_t padding, char mark) {
  return Join({Text("<?xpacket begin=\"\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"),
               Text(std::string(1, mark)), Text("</x:xmpmeta>"), Text(std::string(padding, ' ')),
               Text("<?xpacket end=\"w\"?>")});
}

// What follows the metadata: tables, the frame header, a restart interval,
// the scan header, a scan of scan_size bytes and EOI.
inline Bytes ImageSegments(size_t scan_size = 64) {
  Bytes scan(scan_size);
  for (size_t i = 0; i < scan_size; ++i) scan[i] = static_cast<uint8_t>(i % 0xFF);
  return Join({Segment(0xDB, Payload(std::string_view("\0", 1), 64, 16)),
               Segment(0xC0, {8, 0, 16, 0, 16, 1, 1, 0x11, 0}),
               Segment(0xC4, Payload(std::string_view("\0", 1), 28, 3)), Segment(0xDD, {0, 4}),
               Segment(0xDA, {1, 1, 0, 0, 63, 0}), scan, kEoi});
}

// The payload of an MPF segment: the TIFF header, the index directory
// with the version, the count and the entries (attributes, size, offset),
// then the entry list.
struct MpEntry {
  uint32_t attributes = 0;
  uint32_t size = 0;
  uint32_t offset = 0;
};
inline Bytes MpfPayload(const std::vector<MpEntry>& entries, bool big = true) {
  Bytes out = Text(std::string_view("MPF\0", 4));
  Bytes tiff = big ? Text(std::string_view("MM\0*", 4)) : Text(std::string_view("II*\0", 4));
  PutU32(&tiff, 8, big);
  const uint32_t list_at = 8 + 2 + 3 * 12 + 4;
  PutU16(&tiff, 3, big);
  PutU16(&tiff, 0xB000, big), PutU16(&tiff, 7, big), PutU32(&tiff, 4, big);
  tiff.insert(tiff.end(), {'0', '1', '0', '0'});
  PutU16(&tiff, 0xB001, big), PutU16(&tiff, 4, big), PutU32(&tiff, 1, big);
  PutU32(&tiff, static_cast<uint32_t>(entries.size()), big);
  PutU16(&tiff, 0xB002, big), PutU16(&tiff, 7, big);
  PutU32(&tiff, static_cast<uint32_t>(16 * entries.size()), big);
  PutU32(&tiff, list_at, big);
  PutU32(&tiff, 0, big);  // no attribute directory
  for (const MpEntry& entry : entries) {
    PutU32(&tiff, entry.attributes, big);
    PutU32(&tiff, entry.size, big);
    PutU32(&tiff, entry.offset, big);
    PutU32(&tiff, 0, big);
  }
  out.insert(out.end(), tiff.begin(), tiff.end());
  return out;
}
// Where the list's n-th entry's offset field lies in an MpfPayload.
inline size_t MpEntryOffsetField(size_t n) { return 4 + 8 + 2 + 3 * 12 + 4 + 16 * n + 8; }

// An AFCP trailer starting at start: header, directory, data, closing
// record. Offsets count from the start of the file.
inline Bytes AfcpTrailer(uint64_t start, const std::vector<std::pair<std::string, Bytes>>& entries,
                         bool big = true) {
  const Bytes signature = Text(big ? "AXS!" : "AXS*");
  Bytes out = signature;
  PutU16(&out, 1, big);
  PutU16(&out, static_cast<uint16_t>(entries.size()), big);
  PutU32(&out, 0, big);
  uint64_t data_at = start + 12 + 12 * entries.size();
  Bytes data;
  for (const auto& [tag, value] : entries) {
    out.insert(out.end(), tag.begin(), tag.end());
    PutU32(&out, static_cast<uint32_t>(value.size()), big);
    PutU32(&out, static_cast<uint32_t>(data_at + data.size()), big);
    data.insert(data.end(), value.begin(), value.end());
  }
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), signature.begin(), signature.end());
  PutU32(&out, static_cast<uint32_t>(start), big);
  PutU32(&out, 0, big);
  return out;
}

inline JpegHead ReadHead(const Bytes& file) {
  disk::MemoryByteSource source(file);
  JpegHead head;
  std::string error;
  if (!ReadJpegHead(source, &head, &error)) return {};
  return head;
}

// The head's segments' bytes, in order.
inline std::vector<Bytes> SegmentBytes(const JpegHead& head) {
  std::vector<Bytes> out;
  for (const JpegSegment& segment : head.layout.segments) {
    out.emplace_back(head.bytes.begin() + static_cast<ptrdiff_t>(segment.offset),
                     head.bytes.begin() + static_cast<ptrdiff_t>(segment.offset + segment.size));
  }
  return out;
}

// A byte source over a file in memory that remembers every range read.
class RecordingSource final : public disk::ByteSource {
 public:
  explicit RecordingSource(std::span<const uint8_t> bytes) : inner_(bytes) {}
  uint64_t Size() const override { return inner_.Size(); }
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, std::string* error) const override {
    reads_.emplace_back(offset, out.size());
    return inner_.ReadAt(offset, out, error);
  }
  // Whether a read touched [begin, end).
  bool Touched(uint64_t begin, uint64_t end) const {
    for (const auto& [offset, size] : reads_) {
      if (offset < end && offset + size > begin) return true;
    }
    return false;
  }

 private:
  disk::MemoryByteSource inner_;
  mutable std::vector<std::pair<uint64_t, uint64_t>> reads_;
};

}  // namespace concord::formats::testing_bytes

#endif  // CONCORD_TESTS_FORMATS_JPEG_REWRITE_TEST_BYTES_H_
