// SPDX-License-Identifier: MIT
// What some writers append to a JPEG file after its image, found from the
// end of the file without reading the scan: a chain of trailers, each
// known by its last bytes and giving its own length, read from the last
// one back. One kind holds offsets counted from the start of the file: the
// AFCP trailer ("AXS!" big-endian, "AXS*" little-endian: a 12-byte header
// with the entry count, 12-byte entries of a tag, a size and an offset, the
// entries' data, then a 12-byte closing record whose second field is the
// header's offset). When a metadata write makes the head longer or
// shorter, everything after it moves, and those offsets must move with it.
// The other trailers walked past (FotoStation's records, Photo Mechanic's
// block) count only lengths and are copied as they are.
#ifndef CONCORD_HOST_JPEG_TRAILERS_H_
#define CONCORD_HOST_JPEG_TRAILERS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/formats/jpeg_head.h"

namespace concord::formats {

enum class JpegTrailerKind {
  kAfcp,
  kFotoStation,
  kPhotoMechanic,
};

struct JpegTrailer {
  JpegTrailerKind kind = JpegTrailerKind::kAfcp;
  uint64_t offset = 0;  // in the file
  uint64_t size = 0;
};

// Bytes of the old file to be written differently in the new one, at the
// same place relative to the data around them: same length as what they
// replace.
struct FilePatch {
  uint64_t offset = 0;  // in the old file
  std::vector<uint8_t> bytes;
};

struct JpegTrailerOffsets {
  std::vector<JpegTrailer> trailers;  // in file order
  std::vector<FilePatch> patches;     // in file order, not overlapping
  // Structures whose offsets need moving but are left as they are, in
  // plain words: an AFCP trailer that does not point back at its own
  // header, an entry that points into the head, an offset that would not
  // fit once moved; a trailer of a kind known to hold offsets of the file
  // that this does not adjust. A caller may refuse the write for them.
  std::vector<std::string> problems;
  // A trailer of a kind that holds no offsets of the file but whose length
  // is not read here, named; trailers before it are not looked for.
  std::string unwalked;
};

// The trailers at the end of the file (head is its head, as read), and the
// patches that keep their offsets right when everything after the head
// moves by shift bytes (none when shift is 0). Reads only the trailers'
// footers, headers and directories. False, with an error, only when the
// file cannot be read.
bool FindJpegTrailerOffsets(const disk::ByteSource& source, const JpegHead& head, int64_t shift,
                            JpegTrailerOffsets* out, std::string* reason);

}  // namespace concord::formats

#endif  // CONCORD_HOST_JPEG_TRAILERS_H_
