// SPDX-License-Identifier: MIT
// The chunks of a PNG file and the two that carry metadata: Exif in eXIf
// and XMP in the iTXt chunk "XML:com.adobe.xmp". exiv2 0.27 writes PNG Exif
// into a "Raw profile type exif" text chunk (hex digits, zlib) that current
// readers no longer look at, so this code writes both chunks itself. It
// reads that legacy chunk too, so that a file written that way keeps its
// Exif, now in eXIf. Every other chunk, and any bytes after IEND, are only
// ever copied. Every length and CRC is checked before it is used.
#ifndef CONCORD_HOST_PNG_CHUNKS_H_
#define CONCORD_HOST_PNG_CHUNKS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace concord_host {

// Chunk types, their four characters read big-endian.
inline constexpr uint32_t kPngIhdr = 0x49484452;
inline constexpr uint32_t kPngIdat = 0x49444154;
inline constexpr uint32_t kPngIend = 0x49454E44;
inline constexpr uint32_t kPngExif = 0x65584966;  // "eXIf"
inline constexpr uint32_t kPngItxt = 0x69545874;
inline constexpr uint32_t kPngZtxt = 0x7A545874;
inline constexpr uint32_t kPngText = 0x74455874;

struct PngChunk {
  size_t offset = 0;  // of its length field
  uint32_t length = 0;
  uint32_t type = 0;
  size_t DataOffset() const { return offset + 8; }
  size_t End() const { return offset + 12 + length; }
};

struct PngLayout {
  std::vector<PngChunk> chunks;  // IHDR first, IEND last
  size_t end = 0;                // where IEND ends; later bytes are kept as they are
};

// False, with a plain-words error, unless the file starts with the PNG
// signature and holds well-formed chunks with matching CRCs, IHDR first, at
// least one IDAT, and IEND.
bool ParsePngLayout(std::span<const uint8_t> file, PngLayout* layout, std::string* error);

enum class PngMetadataChunk { kNone, kExif, kLegacyExif, kXmp };
// Which metadata a chunk holds, by its type and keyword alone.
PngMetadataChunk ClassifyPngChunk(std::span<const uint8_t> file, const PngChunk& chunk);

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
bool ReadPngMetadata(std::span<const uint8_t> file, const PngLayout& layout, PngMetadata* metadata,
                     std::string* error);

// What the file is to hold: absent means none.
struct PngMetadataUpdate {
  std::optional<std::vector<uint8_t>> exif;  // TIFF bytes
  std::optional<std::string> xmp;            // a packet
};

// Drops every chunk that holds Exif or XMP and puts the update's chunks
// right after IHDR (before any image data, where every reader looks): eXIf,
// then an uncompressed iTXt. Everything else is copied in its order. False
// when a value does not fit in a chunk.
bool RewritePngMetadata(std::span<const uint8_t> file, const PngLayout& layout,
                        const PngMetadataUpdate& update, std::vector<uint8_t>* out,
                        std::string* error);

// The chunks that are not metadata, in order, each with its bytes (length,
// type, data and CRC): what a rewrite must leave byte-identical.
std::vector<std::vector<uint8_t>> PngImageChunks(std::span<const uint8_t> file,
                                                 const PngLayout& layout);

}  // namespace concord_host

#endif  // CONCORD_HOST_PNG_CHUNKS_H_
