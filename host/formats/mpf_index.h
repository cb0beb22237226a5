// SPDX-License-Identifier: MIT
// The multi-picture index a camera writes in an APP2 "MPF" segment: a small
// TIFF structure whose MP entries (tag 0xB002, 16 bytes each: attributes,
// size, offset, two dependent-image numbers) find the further images stored
// after the first image's end. Each offset counts from the MPF segment's own
// TIFF header, so a head rewrite that grows or shrinks the bytes between
// that header and the scan must move the offsets by as much; offset 0 names
// the first image itself and stays 0.
#ifndef CONCORD_HOST_MPF_INDEX_H_
#define CONCORD_HOST_MPF_INDEX_H_

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/formats/jpeg_segments.h"

namespace concord::formats {

// The MPF payload's signature; its TIFF header follows.
inline constexpr size_t kMpfSignatureSize = 4;  // "MPF" and a NUL

// Whether a segment is an APP2 segment with the MPF signature.
bool IsMpfSegment(std::span<const uint8_t> file, const JpegSegment& segment);

// The payload of an MPF segment (signature included) with every MP entry's
// non-zero offset moved by shift, in *out (same length). The images an
// index finds lie after the head, so each must lie within [tail_begin,
// tail_end), both counted from the TIFF header as the offsets are: the end
// of the old head and the end of the old file. False, with a plain-words
// problem and *out untouched, when the index cannot be read whole, an entry
// points elsewhere, or a moved offset would not fit. A payload without an
// MP index (the attribute directory alone) is copied unchanged.
bool ShiftMpfOffsets(std::span<const uint8_t> payload, uint64_t tail_begin, uint64_t tail_end,
                     int64_t shift, std::vector<uint8_t>* out, std::string* problem);

}  // namespace concord::formats

#endif  // CONCORD_HOST_MPF_INDEX_H_
