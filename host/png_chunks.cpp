// SPDX-License-Identifier: MIT
#include "host/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/byte_reader.h"
#include "host/zlib_inflate.h"

namespace concord_host {
namespace {

// Walks a PNG held in memory, decodes its Exif and XMP, and builds a new file with those chunks
// replaced. ParsePngLayout comes first: it checks bounds and CRCs and records offsets, and the
// other functions index the same bytes through those offsets without checking them again.
// ClassifyPngChunk alone decides what counts as metadata, so reading, rewriting and listing the
// image chunks agree on it. Nothing is shared between calls but the file bytes and the layout the
// caller passes.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk's length is at most 2^31 - 1.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
constexpr std::string_view kLegacyExifKeyword = "Raw profile type exif";
// The length is given because a string_view made from the literal alone would stop at the first
// NUL and hold 4 bytes.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// The caller makes sure that four bytes are there. The casts keep the shifts unsigned: a plain
// uint8_t promotes to int, where a byte of 0x80 or more shifted by 24 reaches the sign bit.
uint32_t ReadU32(std::span<const uint8_t> bytes, size_t at) {
  return (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
         (static_cast<uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
}

void PutU32(uint32_t value, std::vector<uint8_t>* out) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t Crc(std::span<const uint8_t> bytes) {
  // zlib counts in unsigned int; chunks are at most 2^31 - 1 bytes long.
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Needs a chunk that ParsePngLayout accepted for this same file, since subspan does not check its
// bounds.
std::span<const uint8_t> DataOf(std::span<const uint8_t> file, const PngChunk& chunk) {
  return file.subspan(chunk.DataOffset(), chunk.length);
}

// The keyword of a text chunk (up to its NUL) and the position after the NUL.
bool Keyword(std::span<const uint8_t> data, std::string_view* keyword, size_t* after) {
  const void* nul = std::memchr(data.data(), 0, data.size());
  if (nul == nullptr) return false;
  const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data());
  *keyword = std::string_view(reinterpret_cast<const char*>(data.data()), length);
  *after = length + 1;
  return true;
}

// The text of a tEXt, zTXt or iTXt chunk, inflated when compressed.
bool ChunkText(std::span<const uint8_t> file, const PngChunk& chunk, std::vector<uint8_t>* text,
               std::string* error) {
  const std::span<const uint8_t> data = DataOf(file, chunk);
  std::string_view keyword;
  size_t at = 0;
  if (!Keyword(data, &keyword, &at)) {
    *error = "a text chunk has no keyword";
    return false;
  }
  bool compressed = false;
  if (chunk.type == kPngZtxt) {
    // The byte after the keyword is the compression method; 0, zlib's deflate, is the only one
    // taken.
    if (at >= data.size() || data[at] != 0) {
      *error = "a compressed text chunk uses an unknown compression method";
      return false;
    }
    ++at;
    compressed = true;
  } else if (chunk.type == kPngItxt) {
    // RangeFits stands first so that both bytes, flag and method, exist before they are read. The
    // method matters only when the flag is 1.
    if (!RangeFits(at, 2, data.size()) || data[at] > 1 || (data[at] == 1 && data[at + 1] != 0)) {
      *error = "an international text chunk has a bad compression field";
      return false;
    }
    compressed = data[at] == 1;
    at += 2;
    // The language tag and the translated keyword, each ended by NUL.
    for (int skip = 0; skip < 2; ++skip) {
      // When at has reached the end, the search covers zero bytes and finds nothing, so a chunk
      // without these fields is refused.
      const void* nul = std::memchr(data.data() + at, 0, data.size() - at);
      if (nul == nullptr) {
        *error = "an international text chunk is cut short";
        return false;
      }
      at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data()) + 1;
    }
  }
  // The position can equal the data's size here; the body is then empty, which is a valid
  // uncompressed text.
  const std::span<const uint8_t> body = data.subspan(at);
  if (!compressed) {
    text->assign(body.begin(), body.end());
    return true;
  }
  // Inflate's default limit applies, so a compressed text that grows past kMaxInflatedSize fails
  // here.
  return Inflate(body, text, error);
}

int HexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// "\nexif\n    1234\n" then hex digits broken into lines: the bytes, without
// the "Exif\0\0" header some writers put first.
bool DecodeRawProfile(std::span<const uint8_t> text, std::vector<uint8_t>* bytes,
                      std::string* error) {
  *error = "the legacy Exif text chunk is malformed";
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  while (at < text.size() && text[at] != '\n') ++at;  // the profile's name
  while (at < text.size() && IsSpace(text[at])) ++at;
  size_t length = 0;
  bool digits = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    length = length * 10 + (text[at] - '0');
    // Checked after every digit, so the multiplication by ten cannot overflow however many digits
    // follow.
    if (length > kMaxInflatedSize) return false;
    digits = true;
  }
  if (!digits) return false;
  bytes->clear();
  // The announced length is not enough to reserve by: a short text could claim 16 MiB. Two digits
  // make a byte, so half the text's size bounds the result.
  bytes->reserve(std::min(length, text.size() / 2));
  // The first digit of a pair waits here, and -1 means none is waiting. For "4d", 4 is held, then
  // 4 << 4 | 13 gives 0x4D. Whitespace between the two does not break the pair.
  int high = -1;
  for (; at < text.size() && bytes->size() < length; ++at) {
    if (IsSpace(text[at])) continue;
    const int value = HexValue(text[at]);
    if (value < 0) return false;
    if (high < 0) {
      high = value;
    } else {
      bytes->push_back(static_cast<uint8_t>(high << 4 | value));
      high = -1;
    }
  }
  // Text that runs out early, or ends on half a byte, leaves fewer bytes than announced. Text
  // after the last announced byte is not looked at.
  if (bytes->size() != length) return false;
  // Stripped only after the length check, because the announced length counts these six bytes too.
  if (bytes->size() >= kExifHeader.size() &&
      std::memcmp(bytes->data(), kExifHeader.data(), kExifHeader.size()) == 0)
    bytes->erase(bytes->begin(), bytes->begin() + kExifHeader.size());
  return true;
}

// Adds 12 bytes around the data: length, type and CRC. The caller has checked that the size fits a
// chunk, as the cast would cut a larger one.
void AppendChunk(uint32_t type, std::span<const uint8_t> data, std::vector<uint8_t>* out) {
  PutU32(static_cast<uint32_t>(data.size()), out);
  // Taken after the length field, since a PNG CRC covers the type and the data but not the length.
  const size_t start = out->size();
  PutU32(type, out);
  out->insert(out->end(), data.begin(), data.end());
  PutU32(Crc(std::span<const uint8_t>(out->data() + start, out->size() - start)), out);
}

}  // namespace

bool ParsePngLayout(std::span<const uint8_t> file, PngLayout* layout, std::string* error) {
  layout->chunks.clear();
  layout->end = 0;
  if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, 8) != 0) {
    *error = "not a PNG file: it does not start with the PNG signature";
    return false;
  }
  size_t at = sizeof kSignature;
  bool image_data = false;
  while (true) {
    if (!RangeFits(at, 8, file.size())) {
      *error = "the PNG file ends before its IEND chunk";
      return false;
    }
    PngChunk chunk;
    chunk.offset = at;
    chunk.length = ReadU32(file, at);
    chunk.type = ReadU32(file, at + 4);
    const std::string where = " at offset " + std::to_string(at);
    for (int i = 4; i < 8; ++i) {
      if (!IsLetter(file[at + i])) {
        *error = "corrupt PNG file: no chunk type" + where;
        return false;
      }
    }
    // The extra 4 is the CRC after the data. This must pass before the stored CRC is read and the
    // data is summed.
    if (chunk.length > kMaxChunkLength ||
        !RangeFits(chunk.DataOffset(), chunk.length + size_t{4}, file.size())) {
      *error = "corrupt PNG file: the chunk" + where + " runs past the end of the file";
      return false;
    }
    const uint32_t stored = ReadU32(file, chunk.DataOffset() + chunk.length);
    if (Crc(file.subspan(at + 4, chunk.length + size_t{4})) != stored) {
      *error = "corrupt PNG file: the CRC of the chunk" + where + " does not match";
      return false;
    }
    // An empty list means this is the first chunk, so the two IHDR checks together leave exactly
    // one, in front. RewritePngMetadata relies on that to insert its chunks once.
    if (layout->chunks.empty() && (chunk.type != kPngIhdr || chunk.length != 13)) {
      *error = "corrupt PNG file: it does not start with an IHDR chunk";
      return false;
    }
    if (!layout->chunks.empty() && chunk.type == kPngIhdr) {
      *error = "corrupt PNG file: a second IHDR chunk" + where;
      return false;
    }
    image_data = image_data || chunk.type == kPngIdat;
    layout->chunks.push_back(chunk);
    // Steps over length, type, data and CRC: an IHDR at offset 8 with 13 data bytes ends at 8 + 12
    // + 13 = 33.
    at = chunk.End();
    if (chunk.type == kPngIend) break;
  }
  if (!image_data) {
    *error = "corrupt PNG file: it has no image data (IDAT)";
    return false;
  }
  // Set only on success; a failed parse leaves end at 0, though chunks may hold those read so far.
  layout->end = at;
  return true;
}

// A text chunk without a keyword, or with the XMP keyword but not of type iTXt, counts as kNone
// and is therefore copied by a rewrite. The legacy Exif keyword is recognised in all three text
// types.
PngMetadataChunk ClassifyPngChunk(std::span<const uint8_t> file, const PngChunk& chunk) {
  if (chunk.type == kPngExif) return PngMetadataChunk::kExif;
  if (chunk.type != kPngItxt && chunk.type != kPngZtxt && chunk.type != kPngText)
    return PngMetadataChunk::kNone;
  std::string_view keyword;
  size_t after = 0;
  if (!Keyword(DataOf(file, chunk), &keyword, &after)) return PngMetadataChunk::kNone;
  if (keyword == kLegacyExifKeyword) return PngMetadataChunk::kLegacyExif;
  if (keyword == kXmpKeyword && chunk.type == kPngItxt) return PngMetadataChunk::kXmp;
  return PngMetadataChunk::kNone;
}

bool ReadPngMetadata(std::span<const uint8_t> file, const PngLayout& layout, PngMetadata* metadata,
                     std::string* error) {
  *metadata = PngMetadata();
  std::optional<std::vector<uint8_t>> legacy;
  for (const PngChunk& chunk : layout.chunks) {
    switch (ClassifyPngChunk(file, chunk)) {
      case PngMetadataChunk::kExif:
        if (!metadata->exif) {
          const std::span<const uint8_t> data = DataOf(file, chunk);
          metadata->exif.emplace(data.begin(), data.end());
        }
        break;
      case PngMetadataChunk::kLegacyExif: {
        // Later duplicates are skipped without being decoded, so a corrupt second one does not
        // fail the read.
        if (legacy) break;
        std::vector<uint8_t> text;
        std::vector<uint8_t> bytes;
        if (!ChunkText(file, chunk, &text, error) || !DecodeRawProfile(text, &bytes, error)) {
          *error = "cannot read the legacy Exif text chunk: " + *error;
          return false;
        }
        legacy = std::move(bytes);
        break;
      }
      case PngMetadataChunk::kXmp: {
        if (metadata->xmp) break;
        std::vector<uint8_t> text;
        if (!ChunkText(file, chunk, &text, error)) {
          *error = "cannot read the XMP chunk: " + *error;
          return false;
        }
        metadata->xmp.emplace(text.begin(), text.end());
        break;
      }
      case PngMetadataChunk::kNone:
        break;
    }
  }
  // Decided after the loop because an eXIf chunk wins wherever it stands, even behind the legacy
  // one. The legacy chunk has been decoded by then in any case, so a corrupt one fails the read
  // even beside a good eXIf.
  if (!metadata->exif && legacy) {
    metadata->exif = std::move(legacy);
    metadata->exif_from_legacy = true;
  }
  return true;
}

bool RewritePngMetadata(std::span<const uint8_t> file, const PngLayout& layout,
                        const PngMetadataUpdate& update, std::vector<uint8_t>* out,
                        std::string* error) {
  // The new chunks are built and checked before anything is copied, and *out is assigned only at
  // the end, so a failure leaves it as it was.
  std::vector<uint8_t> inserted;
  if (update.exif) {
    if (update.exif->size() > kMaxChunkLength) {
      *error = "the Exif data is too large for a PNG chunk";
      return false;
    }
    AppendChunk(kPngExif, *update.exif, &inserted);
  }
  if (update.xmp) {
    std::vector<uint8_t> data(kXmpKeyword.begin(), kXmpKeyword.end());
    // NUL after the keyword, no compression (flag and method), an empty
    // language tag and an empty translated keyword.
    data.insert(data.end(), {0, 0, 0, 0, 0});
    data.insert(data.end(), update.xmp->begin(), update.xmp->end());
    // The limit applies to the whole data: 17 bytes of keyword and 5 zero bytes come before the
    // packet.
    if (data.size() > kMaxChunkLength) {
      *error = "the XMP packet is too large for a PNG chunk";
      return false;
    }
    AppendChunk(kPngItxt, data, &inserted);
  }
  std::vector<uint8_t> result;
  // An upper bound, as dropped chunks only make the result smaller; the inserts below never
  // reallocate.
  result.reserve(file.size() + inserted.size());
  result.insert(result.end(), file.begin(), file.begin() + sizeof kSignature);
  for (const PngChunk& chunk : layout.chunks) {
    if (ClassifyPngChunk(file, chunk) != PngMetadataChunk::kNone) continue;
    // The stored bytes are copied with their CRC, which stays valid because neither type nor data
    // changes.
    result.insert(result.end(), file.begin() + static_cast<ptrdiff_t>(chunk.offset),
                  file.begin() + static_cast<ptrdiff_t>(chunk.End()));
    if (chunk.type == kPngIhdr) result.insert(result.end(), inserted.begin(), inserted.end());
  }
  result.insert(result.end(), file.begin() + static_cast<ptrdiff_t>(layout.end), file.end());
  *out = std::move(result);
  return true;
}

std::vector<std::vector<uint8_t>> PngImageChunks(std::span<const uint8_t> file,
                                                 const PngLayout& layout) {
  std::vector<std::vector<uint8_t>> parts;
  for (const PngChunk& chunk : layout.chunks) {
    if (ClassifyPngChunk(file, chunk) != PngMetadataChunk::kNone) continue;
    parts.emplace_back(file.begin() + static_cast<ptrdiff_t>(chunk.offset),
                       file.begin() + static_cast<ptrdiff_t>(chunk.End()));
  }
  // The last element is the tail after IEND, added even when empty, so a comparison of two files
  // also covers those bytes.
  parts.emplace_back(file.begin() + static_cast<ptrdiff_t>(layout.end), file.end());
  return parts;
}

}  // namespace concord_host
