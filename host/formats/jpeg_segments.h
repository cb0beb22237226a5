// SPDX-License-Identifier: MIT
// The marker segments of a JPEG file up to its first scan, and the
// rewriting of its "Photoshop 3.0" APP13 segments, which exiv2 cannot write
// with the IPTC digest in them. Everything from the first SOS marker on is
// the entropy-coded image data and is only ever copied.
#ifndef CONCORD_HOST_JPEG_SEGMENTS_H_
#define CONCORD_HOST_JPEG_SEGMENTS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace concord::formats {

struct JpegSegment {
  uint8_t marker = 0;  // the byte after 0xFF
  size_t offset = 0;   // of the 0xFF that starts the marker
  size_t size = 0;     // the whole segment: marker, length field and payload
  size_t payload_offset = 0;
  size_t payload_size = 0;
};

struct JpegLayout {
  std::vector<JpegSegment> segments;  // after SOI, before the first SOS
  size_t scan_offset = 0;             // of the first SOS marker
};

// False, with a plain-words error, for a file that does not start with SOI,
// whose segments run past its end, or that has no scan. cut_short (when
// given) tells whether it failed only for running out of bytes: the
// segments read so far are sound, and a longer prefix of the file may parse.
bool ParseJpegLayout(std::span<const uint8_t> file, JpegLayout* layout, std::string* reason,
                     bool* cut_short = nullptr);

// Whether a segment is an APP13 segment with the Photoshop signature.
bool IsPhotoshopSegment(std::span<const uint8_t> file, const JpegSegment& segment);
// The image resource block: the payloads of all Photoshop APP13 segments
// after their signature, joined in file order (a large block is split over
// several segments).
std::vector<uint8_t> PhotoshopResourceBlock(std::span<const uint8_t> file,
                                            const JpegLayout& layout);

// The file with every Photoshop APP13 segment replaced by the segments
// holding resource_block (none when it is empty). They go where the first
// such segment was, or else after the application segments that follow SOI.
// False when the block cannot be split into segments (it never fails for a
// block below 4 GiB).
bool ReplacePhotoshopSegments(std::span<const uint8_t> file, const JpegLayout& layout,
                              std::span<const uint8_t> resource_block, std::vector<uint8_t>* out);

// The bytes a metadata write must leave alone, joined: every segment that
// is neither an application segment (APP0 to APP15) nor a comment, then
// everything from the first SOS to the end of the file.
std::vector<uint8_t> JpegImageData(std::span<const uint8_t> file, const JpegLayout& layout);

}  // namespace concord::formats

#endif  // CONCORD_HOST_JPEG_SEGMENTS_H_
