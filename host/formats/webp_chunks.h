// SPDX-License-Identifier: MIT
// The chunks of a WebP file (a RIFF container): the EXIF and XMP chunks
// that carry its metadata, the VP8X chunk whose flags announce them, and
// the image chunks (VP8, VP8L, ALPH, ANIM, ANMF, ICCP and any other),
// which are only ever copied.
//
// This code lays the chunks out itself rather than letting exiv2 rewrite
// the file: exiv2 can only rewrite a WebP file it holds whole in memory,
// image data and all, while a save here copies the image chunks from the
// old file by range and writes only what it rebuilt. exiv2 still encodes
// the Exif and XMP payloads. The file is read by range too: chunk headers,
// the VP8X chunk, a simple file's image header (for the canvas a new VP8X
// chunk announces), and the metadata chunks whole. Every length is checked
// before it is used.
#ifndef CONCORD_HOST_WEBP_CHUNKS_H_
#define CONCORD_HOST_WEBP_CHUNKS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/formats/metadata_payloads.h"

namespace concord::formats {

// The flags of the VP8X chunk, in its first byte.
inline constexpr uint8_t kWebpAnimationFlag = 0x02;
inline constexpr uint8_t kWebpXmpFlag = 0x04;
inline constexpr uint8_t kWebpExifFlag = 0x08;
inline constexpr uint8_t kWebpAlphaFlag = 0x10;
inline constexpr uint8_t kWebpIccFlag = 0x20;

enum class WebpMetadataChunk { kExif, kXmp };

struct WebpChunk {
  uint64_t offset = 0;  // of its type
  uint32_t length = 0;  // of its data, without the pad byte an odd length takes
  WebpMetadataChunk kind = WebpMetadataChunk::kExif;
  uint64_t DataOffset() const { return offset + 8; }
};

struct WebpLayout {
  // The VP8X chunk's data as read (its flags first, then the canvas);
  // empty for a simple file, which has none.
  std::vector<uint8_t> vp8x;
  // The canvas: from VP8X, or from a simple file's image header; zero
  // when that header cannot be read.
  uint32_t width = 0;
  uint32_t height = 0;
  bool alpha = false;               // a simple lossless image says it uses alpha
  std::vector<WebpChunk> metadata;  // the EXIF and XMP chunks, in order
  // Every other chunk but VP8X, in order, joined into stretches where
  // nothing dropped lies between them; each chunk with its pad byte (the
  // last chunk of the container may lack it: a copy then stops at the
  // container's end, and the new file has a zero there).
  std::vector<disk::FileStretch> kept;
  // Where the new metadata chunks go: after the last image chunk (VP8,
  // VP8L, ALPH, ANMF), in the order the container prescribes, before any
  // other chunk that follows the image.
  uint64_t metadata_at = 0;
  uint64_t riff_end = 0;  // where the container ends; later bytes are kept as they are
  uint64_t size = 0;      // of the file
};

// False, with a plain-words error, unless the file is a RIFF container of
// form WEBP whose chunks fit in it, with VP8X (when there is one) first,
// and image data.
bool ReadWebpLayout(const disk::ByteSource& source, WebpLayout* layout, std::string* reason);

// The payloads of the first EXIF chunk (its TIFF bytes, without the
// "Exif\0\0" some writers put first) and of the first XMP chunk.
bool ReadWebpMetadata(const disk::ByteSource& source, const WebpLayout& layout,
                      MetadataPayloads* metadata, std::string* reason);

// The VP8X flags a file with these payloads carries: those of the old
// VP8X chunk (alpha for a simple lossless image that uses it) with the
// Exif and XMP flags set as the payloads are present.
uint8_t WebpFlagsFor(const WebpLayout& layout, const MetadataPayloads& update);

// The new file: the RIFF header and the VP8X chunk in the head (kept, or
// added when the update brings metadata to a simple file), every kept
// stretch copied in its order, the update's EXIF and XMP chunks placed
// after the image data, and the bytes after the container copied after
// it. Every old EXIF and XMP chunk is dropped. False when the file would
// be too large for a RIFF container, or a simple file whose image size
// cannot be read would need a VP8X chunk.
bool PlanWebpRewrite(const WebpLayout& layout, const MetadataPayloads& update,
                     disk::NewFileLayout* out, std::string* reason);

}  // namespace concord::formats

#endif  // CONCORD_HOST_WEBP_CHUNKS_H_
