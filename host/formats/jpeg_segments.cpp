// SPDX-License-Identifier: MIT
#include "host/formats/jpeg_segments.h"

#include <algorithm>
#include <cstring>

#include "host/formats/byte_reader.h"

namespace concord::formats {
namespace {

// Walks the marker segments between SOI and the first SOS, then uses the table of their places to
// read, replace or leave out segments. The recorded segments touch each other from offset 2 up to
// the scan, so a rewrite can copy whole stretches between cut points. The functions taking a
// layout index the file by its offsets without checking them again, so it must come from parsing
// the same bytes. Replacing segments or gathering image data also needs a parse that succeeded,
// since both rely on the scan being found.
constexpr uint8_t kSoi = 0xD8;
constexpr uint8_t kEoi = 0xD9;
constexpr uint8_t kSos = 0xDA;
constexpr uint8_t kApp0 = 0xE0;
constexpr uint8_t kApp13 = 0xED;
constexpr uint8_t kApp15 = 0xEF;
constexpr uint8_t kComment = 0xFE;
constexpr char kPhotoshopSignature[] = "Photoshop 3.0";  // with its NUL: 14 bytes
constexpr size_t kSignatureSize = sizeof kPhotoshopSignature;
// A segment's length field counts itself: at most 65533 payload bytes.
constexpr size_t kMaxPayload = 0xFFFF - 2;

// Markers that stand alone, without a length field.
bool IsStandalone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

bool IsApplicationOrComment(uint8_t marker) {
  return (marker >= kApp0 && marker <= kApp15) || marker == kComment;
}

}  // namespace

bool ParseJpegLayout(std::span<const uint8_t> file, JpegLayout* layout, std::string* reason,
                     bool* cut_short) {
  bool ignored = false;
  if (cut_short == nullptr) cut_short = &ignored;
  *cut_short = false;
  layout->segments.clear();
  if (file.size() < 2 || file[0] != 0xFF || file[1] != kSoi) {
    *reason = "not a JPEG file: it does not start with the SOI marker";
    return false;
  }
  size_t at = 2;
  while (true) {
    if (at >= file.size() || file[at] != 0xFF) {
      *cut_short = at >= file.size();
      *reason = at >= file.size() ? "the JPEG file ends before its image data"
                                  : "corrupt JPEG file: no marker at offset " + std::to_string(at);
      return false;
    }
    // The segment starts at the first 0xFF of a run, so fill bytes count in its size and travel
    // with it. For FF FF E1 00 04 aa bb at offset 2, the marker is read at 4, the payload is 2
    // bytes at 7, the size is 7 and the next segment starts at 9.
    const size_t start = at;
    while (at < file.size() && file[at] == 0xFF) ++at;  // fill bytes
    if (at >= file.size()) {
      *cut_short = true;
      *reason = "the JPEG file ends before its image data";
      return false;
    }
    const uint8_t marker = file[at++];
    if (marker == kSos) {
      layout->scan_offset = start;
      return true;
    }
    if (marker == kEoi) {
      *reason = "the JPEG file has no image data (EOI before the first scan)";
      return false;
    }
    JpegSegment segment;
    segment.marker = marker;
    segment.offset = start;
    if (IsStandalone(marker)) {
      segment.size = at - start;
      segment.payload_offset = at;
      layout->segments.push_back(segment);
      continue;
    }
    if (!RangeFits(at, 2, file.size())) {
      *cut_short = true;
      *reason = "the JPEG file ends inside a segment header";
      return false;
    }
    const size_t length = (static_cast<size_t>(file[at]) << 8) | file[at + 1];
    // The length counts its own two bytes, so a value below 2 would wrap the payload size below.
    // More bytes would not mend that, so it is not reported as cut short.
    if (length < 2 || !RangeFits(at, length, file.size())) {
      *cut_short = length >= 2;
      *reason = "corrupt JPEG file: the segment at offset " + std::to_string(start) +
                " runs past the end of the file";
      return false;
    }
    segment.payload_offset = at + 2;
    segment.payload_size = length - 2;
    segment.size = at + length - start;
    layout->segments.push_back(segment);
    at += length;
  }
}

bool IsPhotoshopSegment(std::span<const uint8_t> file, const JpegSegment& segment) {
  // The size is tested first, which keeps the comparison inside the payload and lets callers
  // subtract the signature size without wrapping.
  return segment.marker == kApp13 && segment.payload_size >= kSignatureSize &&
         std::memcmp(file.data() + segment.payload_offset, kPhotoshopSignature, kSignatureSize) ==
             0;
}

std::vector<uint8_t> PhotoshopResourceBlock(std::span<const uint8_t> file,
                                            const JpegLayout& layout) {
  std::vector<uint8_t> block;
  for (const JpegSegment& segment : layout.segments) {
    if (!IsPhotoshopSegment(file, segment)) continue;
    const uint8_t* begin = file.data() + segment.payload_offset + kSignatureSize;
    block.insert(block.end(), begin, begin + (segment.payload_size - kSignatureSize));
  }
  return block;
}

bool ReplacePhotoshopSegments(std::span<const uint8_t> file, const JpegLayout& layout,
                              std::span<const uint8_t> resource_block, std::vector<uint8_t>* out) {
  std::vector<uint8_t> segments;
  for (size_t done = 0; done < resource_block.size();) {
    // A full chunk is 65533 - 14 = 65519 bytes, which makes the length field exactly 0xFFFF. A
    // block of 70000 bytes becomes chunks of 65519 and 4481, the second with length 4497 (0x11
    // 0x91). An empty block makes no segments, so the call only removes the old ones.
    const size_t chunk = std::min(resource_block.size() - done, kMaxPayload - kSignatureSize);
    const size_t length = 2 + kSignatureSize + chunk;
    segments.push_back(0xFF);
    segments.push_back(kApp13);
    segments.push_back(static_cast<uint8_t>(length >> 8));
    segments.push_back(static_cast<uint8_t>(length & 0xFF));
    segments.insert(segments.end(), kPhotoshopSignature, kPhotoshopSignature + kSignatureSize);
    segments.insert(segments.end(), resource_block.begin() + static_cast<ptrdiff_t>(done),
                    resource_block.begin() + static_cast<ptrdiff_t>(done + chunk));
    done += chunk;
  }
  // Where the new segments go: the first Photoshop segment, else after the
  // application segments right after SOI.
  size_t insert_at = layout.scan_offset;
  bool found = false;
  for (const JpegSegment& segment : layout.segments) {
    if (IsPhotoshopSegment(file, segment)) {
      insert_at = segment.offset;
      found = true;
      break;
    }
  }
  if (!found) {
    insert_at = 2;
    for (const JpegSegment& segment : layout.segments) {
      // Only the unbroken run after SOI counts: a comment or table segment ends it, and with no
      // run the place stays at 2, right after SOI.
      if (segment.marker < kApp0 || segment.marker > kApp15) break;
      insert_at = segment.offset + segment.size;
    }
  }
  std::vector<uint8_t> result;
  result.reserve(file.size() + segments.size());
  size_t copied = 0;
  auto copy_to = [&](size_t end) {
    result.insert(result.end(), file.begin() + static_cast<ptrdiff_t>(copied),
                  file.begin() + static_cast<ptrdiff_t>(end));
    copied = end;
  };
  bool inserted = false;
  for (const JpegSegment& segment : layout.segments) {
    // This must come before the drop below: when the segment here is the first Photoshop one,
    // dropping it first would move copied past insert_at and turn the next copy's range backwards.
    if (!inserted && segment.offset >= insert_at) {
      copy_to(insert_at);
      result.insert(result.end(), segments.begin(), segments.end());
      inserted = true;
    }
    if (IsPhotoshopSegment(file, segment)) {
      copy_to(segment.offset);
      copied = segment.offset + segment.size;  // dropped
    }
  }
  // Reached when no segment starts at or after the insertion point, as when application segments
  // run right up to the scan.
  if (!inserted) {
    copy_to(insert_at);
    result.insert(result.end(), segments.begin(), segments.end());
  }
  copy_to(file.size());
  *out = std::move(result);
  return true;
}

std::vector<uint8_t> JpegImageData(std::span<const uint8_t> file, const JpegLayout& layout) {
  std::vector<uint8_t> data;
  for (const JpegSegment& segment : layout.segments) {
    // Tables and frame headers stay in, so the result is unchanged by edits confined to
    // application segments and comments. SOI is not part of it.
    if (IsApplicationOrComment(segment.marker)) continue;
    data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(segment.offset),
                file.begin() + static_cast<ptrdiff_t>(segment.offset + segment.size));
  }
  data.insert(data.end(), file.begin() + static_cast<ptrdiff_t>(layout.scan_offset), file.end());
  return data;
}

}  // namespace concord::formats
