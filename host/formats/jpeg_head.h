// SPDX-License-Identifier: MIT
// A JPEG file's head: SOI and every segment before the first scan, which is
// where all of its metadata lives, read by range (never the scan itself).
// The scan and everything after it stay on the disk and are copied by
// range when the file is written (jpeg_rewrite builds the new head).
//
// The ICC profile's APP2 segments are kept byte for byte, a malformed
// profile too (a segment too short to hold one, a declared size the chunks
// do not make): other programs read and write such files, and so does this
// store, with a warning.
#ifndef CONCORD_HOST_JPEG_HEAD_H_
#define CONCORD_HOST_JPEG_HEAD_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/formats/jpeg_segments.h"

namespace concord::formats {

struct JpegHead {
  std::vector<uint8_t> bytes;  // up to the first SOS marker
  JpegLayout layout;           // of bytes; layout.scan_offset == bytes.size()
  uint64_t file_size = 0;      // of the whole file, scan included
};

// False, with a plain-words error, for a file that does not start with SOI,
// has no scan, or whose segments run past its end.
bool ReadJpegHead(const disk::ByteSource& source, JpegHead* head, std::string* reason);

// The XMP packets of the head's XMP segments, in file order (an extended
// packet's segments are not counted).
std::vector<std::span<const uint8_t>> XmpPackets(const JpegHead& head);

// Why the ICC profile's segments do not make a profile exiv2 would accept;
// empty when they do or there are none.
std::string IccProfileProblem(const JpegHead& head);

}  // namespace concord::formats

#endif  // CONCORD_HOST_JPEG_HEAD_H_
