// SPDX-License-Identifier: MIT
// The chunks of a PNG file and the two that carry metadata: Exif in eXIf
// and XMP in the iTXt chunk "XML:com.adobe.xmp". exiv2 0.27 writes PNG Exif
// into a "Raw profile type exif" text chunk (hex digits, zlib) that current
// readers no longer look at, so this code writes both chunks itself. It
// reads that legacy chunk too, so that a file written that way keeps its
// Exif, now in eXIf. Every other chunk, and any bytes after IEND, are only
// ever copied.
//
// The file is read by range: the chunk headers, and the content only of
// the chunks that hold metadata. The image data (IDAT, and the frames fdAT
// of an animated file) is skipped, so reading a file costs what its
// metadata costs; its CRCs are left to the decoder, as the data is copied
// as it is. Every other chunk's CRC is checked, through a small buffer.
// Every length is checked before it is used.
#ifndef CONCORD_HOST_PNG_CHUNKS_H_
#define CONCORD_HOST_PNG_CHUNKS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"
#include "host/formats/metadata_payloads.h"

namespace concord::formats {

// Chunk types, their four characters read big-endian.
inline constexpr uint32_t kPngIhdr = 0x49484452;
inline constexpr uint32_t kPngIdat = 0x49444154;
inline constexpr uint32_t kPngFdat = 0x66644154;
inline constexpr uint32_t kPngIend = 0x49454E44;
inline constexpr uint32_t kPngExif = 0x65584966;  // "eXIf"
inline constexpr uint32_t kPngItxt = 0x69545874;
inline constexpr uint32_t kPngZtxt = 0x7A545874;
inline constexpr uint32_t kPngText = 0x74455874;

// Which metadata a chunk holds, by its type and keyword alone.
enum class PngMetadataChunk { kNone, kExif, kLegacyExif, kXmp };

struct PngChunk {
  uint64_t offset = 0;  // of its length field
  uint32_t length = 0;
  uint32_t type = 0;
  PngMetadataChunk kind = PngMetadataChunk::kNone;
  uint64_t DataOffset() const { return offset + 8; }
  uint64_t End() const { return offset + 12 + length; }
};

struct PngLayout {
  std::vector<uint8_t> ihdr;       // the IHDR chunk, its length field to its CRC
  std::vector<PngChunk> metadata;  // the chunks that hold Exif or XMP, in order
  // Every other chunk after IHDR in order, joined into stretches where no
  // metadata chunk lies between them; the last holds IEND and runs to the
  // end of the file, so bytes after IEND are kept as they are.
  std::vector<disk::FileStretch> kept;
  uint64_t end = 0;  // where IEND ends
};

// False, with a plain-words error, unless the file starts with the PNG
// signature and holds well-formed chunks (CRCs matching, but for the image
// data's), IHDR first, at least one IDAT, and IEND.
bool ReadPngLayout(const disk::ByteSource& source, PngLayout* layout, std::string* reason);

struct PngMetadata {
  // The TIFF bytes (from "II" or "MM" on) of the first eXIf chunk or, when
  // there is none, of the first legacy text chunk.
  std::optional<std::vector<uint8_t>> exif;
  bool exif_from_legacy = false;
  std::optional<std::string> xmp;  // the packet of the first XMP chunk
};

// False, with a plain-words error, when a metadata chunk cannot be decoded
// (a corrupt zlib stream, hex text that does not give the length it
// announces): such a file is not rewritten, since that would drop it.
bool ReadPngMetadata(const disk::ByteSource& source, const PngLayout& layout, PngMetadata* metadata,
                     std::string* reason);

// What the file is to hold: absent means none.
using PngMetadataUpdate = MetadataPayloads;

// The new file: the signature, IHDR and the update's chunks right after it
// (before any image data, where every reader looks: eXIf, then an
// uncompressed iTXt) in the head; then every kept stretch copied in its
// order. Every old metadata chunk is dropped. False when a value does not
// fit in a chunk.
bool PlanPngRewrite(const PngLayout& layout, const PngMetadataUpdate& update,
                    disk::NewFileLayout* out, std::string* reason);

}  // namespace concord::formats

#endif  // CONCORD_HOST_PNG_CHUNKS_H_
