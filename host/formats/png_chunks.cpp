// SPDX-License-Identifier: MIT
#include "host/formats/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "host/disk/buffered_reader.h"
#include "host/formats/byte_reader.h"
#include "host/formats/zlib_inflate.h"

namespace concord::formats {
namespace {

// Reads a PNG file's chunk layout, takes the Exif and XMP out of it, and plans a new file with
// other metadata. ReadPngLayout walks the chunks once and sorts them into the IHDR bytes, the
// metadata chunks and the kept stretches. ReadPngMetadata then decodes the listed metadata chunks,
// while PlanPngRewrite builds a fresh head and copies for the kept stretches. Both rely on a
// layout that was read successfully from the same file. Image data is located by its chunk headers
// and is neither checked nor decoded.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk's length is at most 2^31 - 1.
constexpr uint32_t kMaxChunkLength = 0x7FFFFFFFu;
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
constexpr std::string_view kLegacyExifKeyword = "Raw profile type exif";
// The length is given because the literal holds NULs, and a plain conversion would stop after four
// characters.
constexpr std::string_view kExifHeader{"Exif\0\0", 6};

// Every read of chunk data goes through a buffer of this size at most,
// but for the metadata chunks, read whole.
constexpr size_t kCrcBuffer = size_t{64} << 10;
// Long enough for any keyword (1 to 79 bytes) and its NUL.
constexpr uint32_t kKeywordPrefix = 80;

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
// Where a text chunk's text starts, and whether it is compressed.
bool ChunkTextStart(uint32_t type, std::span<const uint8_t> data, size_t* start, bool* compressed,
                    std::string* reason) {
  std::string_view keyword;
  size_t at = 0;
  if (!Keyword(data, &keyword, &at)) {
    *reason = "a text chunk has no keyword";
    return false;
  }
  bool compressed_text = false;
  if (type == kPngZtxt) {
    if (at >= data.size() || data[at] != 0) {
      *reason = "a compressed text chunk uses an unknown compression method";
      return false;
    }
    ++at;
    compressed_text = true;
  } else if (type == kPngItxt) {
    // Two bytes stand here, the compression flag and then the method. The method is looked at only
    // when the flag is 1.
    if (!RangeFits(at, 2, data.size()) || data[at] > 1 || (data[at] == 1 && data[at + 1] != 0)) {
      *reason = "an international text chunk has a bad compression field";
      return false;
    }
    compressed_text = data[at] == 1;
    at += 2;
    // The language tag and the translated keyword, each ended by NUL.
    for (int skip = 0; skip < 2; ++skip) {
      // After the first NUL, at may equal the data's size. The search then covers zero bytes, and
      // the chunk is reported as cut short.
      const void* nul = std::memchr(data.data() + at, 0, data.size() - at);
      if (nul == nullptr) {
        *reason = "an international text chunk is cut short";
        return false;
      }
      at = static_cast<size_t>(static_cast<const uint8_t*>(nul) - data.data()) + 1;
    }
  }
  *start = at;
  *compressed = compressed_text;
  return true;
}

bool ChunkText(uint32_t type, std::span<const uint8_t> data, std::vector<uint8_t>* text,
               std::string* reason) {
  size_t at = 0;
  bool compressed = false;
  if (!ChunkTextStart(type, data, &at, &compressed, reason)) return false;
  const std::span<const uint8_t> body = data.subspan(at);
  if (!compressed) {
    text->assign(body.begin(), body.end());
    return true;
  }
  return Inflate(body, text, reason);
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
                      std::string* reason) {
  *reason = "the legacy Exif text chunk is malformed";
  // The reason is set before the parsing, so each early return below needs only false. It stays
  // set on success too, so callers must go by the result.
  size_t at = 0;
  while (at < text.size() && IsSpace(text[at])) ++at;
  while (at < text.size() && text[at] != '\n') ++at;  // the profile's name
  while (at < text.size() && IsSpace(text[at])) ++at;
  size_t length = 0;
  bool digits = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    length = length * 10 + (text[at] - '0');
    // Tested after each digit, so a long run of digits is refused before the number can wrap.
    if (length > kMaxInflatedSize) return false;
    digits = true;
  }
  if (!digits) return false;
  bytes->clear();
  // The declared length is only a claim. Two digits make a byte, so half the text bounds what can
  // be decoded.
  bytes->reserve(std::min(length, text.size() / 2));
  // Holds the first digit of a pair, or -1 between pairs: '4' then 'd' gives 4 << 4 | 13, which is
  // 0x4d. White space may fall inside a pair.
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
  // Too few digits, or a last digit without its partner, leave the count short. Text after the
  // declared length is not looked at.
  if (bytes->size() != length) return false;
  if (bytes->size() >= kExifHeader.size() &&
      std::memcmp(bytes->data(), kExifHeader.data(), kExifHeader.size()) == 0)
    bytes->erase(bytes->begin(), bytes->begin() + kExifHeader.size());
  return true;
}

// A chunk whose data is prefix then body, each put straight into out.
void AppendChunk(uint32_t type, std::span<const uint8_t> prefix, std::span<const uint8_t> body,
                 std::vector<uint8_t>* out) {
  // The length covers prefix and body alone, not the type or CRC. Callers must keep the sum within
  // kMaxChunkLength, and neither span may point into out, which can reallocate here.
  PutU32(static_cast<uint32_t>(prefix.size() + body.size()), out);
  const size_t start = out->size();
  PutU32(type, out);
  out->insert(out->end(), prefix.begin(), prefix.end());
  out->insert(out->end(), body.begin(), body.end());
  PutU32(Crc(std::span<const uint8_t>(out->data() + start, out->size() - start)), out);
}

void AppendChunk(uint32_t type, std::span<const uint8_t> data, std::vector<uint8_t>* out) {
  AppendChunk(type, data, {}, out);
}

// Decides by chunk type and by the keyword at the start of the data. A text chunk with no NUL in
// prefix counts as kNone, so ReadPngLayout keeps it unchanged. The legacy keyword is accepted in
// tEXt, zTXt and iTXt chunks, the XMP keyword only in iTXt.
PngMetadataChunk Classify(uint32_t type, std::span<const uint8_t> prefix) {
  if (type == kPngExif) return PngMetadataChunk::kExif;
  if (type != kPngItxt && type != kPngZtxt && type != kPngText) return PngMetadataChunk::kNone;
  std::string_view keyword;
  size_t after = 0;
  if (!Keyword(prefix, &keyword, &after)) return PngMetadataChunk::kNone;
  if (keyword == kLegacyExifKeyword) return PngMetadataChunk::kLegacyExif;
  if (keyword == kXmpKeyword && type == kPngItxt) return PngMetadataChunk::kXmp;
  return PngMetadataChunk::kNone;
}

// The CRC of the chunk's type and data, read through buffer.
bool ChunkCrc(disk::BufferedReader& reader, const PngChunk& chunk, std::vector<uint8_t>* buffer,
              uint32_t* crc, std::string* reason) {
  // Skips the length field, which the CRC leaves out, and takes in the four bytes of the type: a
  // chunk at offset 33 with 100 data bytes is read from 37 over 104 bytes.
  uint64_t at = chunk.offset + 4;
  uint64_t left = uint64_t{chunk.length} + 4;
  uLong value = crc32(0L, Z_NULL, 0);
  if (buffer->empty()) buffer->resize(kCrcBuffer);
  while (left > 0) {
    const std::span<uint8_t> piece(buffer->data(),
                                   static_cast<size_t>(std::min<uint64_t>(left, kCrcBuffer)));
    if (!reader.ReadAt(at, piece, reason)) return false;
    value = crc32(value, piece.data(), static_cast<uInt>(piece.size()));
    at += piece.size();
    left -= piece.size();
  }
  *crc = static_cast<uint32_t>(value);
  return true;
}

bool ReadChunkData(const disk::ByteSource& source, const PngChunk& chunk,
                   std::vector<uint8_t>* data, std::string* reason) {
  data->resize(chunk.length);
  return source.ReadAt(chunk.DataOffset(), *data, reason);
}

}  // namespace

// Walks from the signature to IEND, and succeeds only if the first chunk is a 13-byte IHDR, no
// second IHDR follows, at least one IDAT is present and each chunk lies within the file. On
// failure the layout may be partly filled.
bool ReadPngLayout(const disk::ByteSource& source, PngLayout* layout, std::string* reason) {
  *layout = PngLayout();
  const uint64_t size = source.Size();
  uint8_t signature[sizeof kSignature] = {};
  std::string ignored;
  if (size < sizeof kSignature || !source.ReadAt(0, signature, &ignored) ||
      std::memcmp(signature, kSignature, sizeof kSignature) != 0) {
    *reason = "not a PNG file: it does not start with the PNG signature";
    return false;
  }
  disk::BufferedReader reader(source);
  std::vector<uint8_t> buffer;
  uint64_t at = sizeof kSignature;
  bool image_data = false;
  while (true) {
    uint8_t header[8];
    if (at > size || size - at < sizeof header) {
      *reason = "the PNG file ends before its IEND chunk";
      return false;
    }
    if (!reader.ReadAt(at, header, reason)) return false;
    PngChunk chunk;
    chunk.offset = at;
    chunk.length = ReadU32(header, 0);
    chunk.type = ReadU32(header, 4);
    const std::string where = " at offset " + std::to_string(at);
    for (int i = 4; i < 8; ++i) {
      if (!IsLetter(header[i])) {
        *reason = "corrupt PNG file: no chunk type" + where;
        return false;
      }
    }
    // The 4 is the CRC after the data. The sum is made in 64 bits, and the header test above
    // ensures that the data does not start past the file's end.
    if (chunk.length > kMaxChunkLength || size - chunk.DataOffset() < uint64_t{chunk.length} + 4) {
      *reason = "corrupt PNG file: the chunk" + where + " runs past the end of the file";
      return false;
    }
    const bool first = layout->ihdr.empty();
    if (first && (chunk.type != kPngIhdr || chunk.length != 13)) {
      *reason = "corrupt PNG file: it does not start with an IHDR chunk";
      return false;
    }
    if (!first && chunk.type == kPngIhdr) {
      *reason = "corrupt PNG file: a second IHDR chunk" + where;
      return false;
    }
    // Image chunks are exempt from the CRC check, which would mean reading all their data.
    const bool image = chunk.type == kPngIdat || chunk.type == kPngFdat;
    if (!image) {
      uint8_t stored[4];
      uint32_t crc = 0;
      if (!reader.ReadAt(chunk.DataOffset() + chunk.length, stored, reason) ||
          !ChunkCrc(reader, chunk, &buffer, &crc, reason))
        return false;
      if (crc != ReadU32(stored, 0)) {
        *reason = "corrupt PNG file: the CRC of the chunk" + where + " does not match";
        return false;
      }
    }
    image_data = image_data || chunk.type == kPngIdat;
    if (first) {
      // The whole chunk is stored with its length, type and CRC, 25 bytes for the 13 of data, so
      // PlanPngRewrite can write it back as it is.
      layout->ihdr.resize(12 + chunk.length);
      if (!source.ReadAt(at, layout->ihdr, reason)) return false;
    } else {
      if (!image) {
        uint8_t prefix[kKeywordPrefix];
        const std::span<uint8_t> start(prefix, std::min(chunk.length, kKeywordPrefix));
        if (!reader.ReadAt(chunk.DataOffset(), start, reason)) return false;
        chunk.kind = Classify(chunk.type, start);
      }
      // Neighbouring kept chunks are joined into one stretch: chunks from 33 to 60 and from 60 to
      // 200 give 167 bytes from 33. A metadata chunk between them breaks the run.
      std::vector<disk::FileStretch>& kept = layout->kept;
      if (chunk.kind != PngMetadataChunk::kNone) {
        layout->metadata.push_back(chunk);
      } else if (!kept.empty() && kept.back().offset + kept.back().length == at) {
        kept.back().length += chunk.End() - at;
      } else {
        kept.push_back({at, chunk.End() - at});
      }
    }
    at = chunk.End();
    if (chunk.type == kPngIend) break;
  }
  if (!image_data) {
    *reason = "corrupt PNG file: it has no image data (IDAT)";
    return false;
  }
  layout->end = at;
  // The list cannot be empty here: IEND is neither metadata nor the first chunk, so the loop's
  // last round added it.
  layout->kept.back().length += size - at;  // IEND's stretch, with what follows it
  return true;
}

bool ReadPngMetadata(const disk::ByteSource& source, const PngLayout& layout, PngMetadata* metadata,
                     std::string* reason) {
  *metadata = PngMetadata();
  std::optional<std::vector<uint8_t>> legacy;
  std::vector<uint8_t> data;
  // Once a chunk of some kind has been taken, later ones of that kind are passed over without
  // being read.
  for (const PngChunk& chunk : layout.metadata) {
    switch (chunk.kind) {
      case PngMetadataChunk::kExif:
        if (metadata->exif) break;
        if (!ReadChunkData(source, chunk, &data, reason)) return false;
        // This leaves data in a moved-from state. The resize in ReadChunkData gives it a definite
        // size again before its next use.
        metadata->exif = std::move(data);
        break;
      case PngMetadataChunk::kLegacyExif: {
        if (legacy) break;
        std::vector<uint8_t> text;
        std::vector<uint8_t> bytes;
        if (!ReadChunkData(source, chunk, &data, reason)) return false;
        if (!ChunkText(chunk.type, data, &text, reason) ||
            !DecodeRawProfile(text, &bytes, reason)) {
          *reason = "cannot read the legacy Exif text chunk: " + *reason;
          return false;
        }
        legacy = std::move(bytes);
        break;
      }
      case PngMetadataChunk::kXmp: {
        if (metadata->xmp) break;
        if (!ReadChunkData(source, chunk, &data, reason)) return false;
        // The packet is taken straight from the chunk's data when it is not
        // compressed, and the data let go: a packet can be tens of megabytes.
        size_t start = 0;
        bool compressed = false;
        std::vector<uint8_t> text;
        if (!ChunkTextStart(chunk.type, data, &start, &compressed, reason) ||
            (compressed && !Inflate(std::span(data).subspan(start), &text, reason))) {
          *reason = "cannot read the XMP chunk: " + *reason;
          return false;
        }
        if (compressed) {
          metadata->xmp.emplace(text.begin(), text.end());
        } else {
          metadata->xmp.emplace(data.begin() + static_cast<std::ptrdiff_t>(start), data.end());
        }
        // Swapping with an empty vector frees the storage, which clear() would keep.
        std::vector<uint8_t>().swap(data);
        break;
      }
      case PngMetadataChunk::kNone:
        break;
    }
  }
  // The eXIf chunk wins wherever it stands in the file, so the choice waits until the loop has
  // seen all the chunks.
  if (!metadata->exif && legacy) {
    metadata->exif = std::move(legacy);
    metadata->exif_from_legacy = true;
  }
  return true;
}

// The new file is the signature, IHDR, new Exif, new XMP, then the kept stretches in their old
// order. The old metadata chunks are in no stretch, so an update without exif or xmp drops that
// payload, and a caller who wants to keep one must pass it again. On failure out may hold a partly
// built head.
bool PlanPngRewrite(const PngLayout& layout, const PngMetadataUpdate& update,
                    disk::NewFileLayout* out, std::string* reason) {
  *out = disk::NewFileLayout();
  // The head is reserved whole: the Exif block and the packet can be tens
  // of megabytes, and growing by doubling would take twice their size.
  constexpr size_t kChunkFrame = 12;  // length, type, CRC
  constexpr uint8_t kXmpFields[5] = {0, 0, 0, 0, 0};
  // With a 25-byte IHDR chunk the head starts at 33 bytes, and 100 bytes of Exif add 112, giving
  // 145. XMP adds 34 bytes besides the packet: 12 of frame, 17 of keyword and 5 of fields.
  size_t head_size = sizeof kSignature + layout.ihdr.size();
  if (update.exif) head_size += kChunkFrame + update.exif->size();
  if (update.xmp)
    head_size += kChunkFrame + kXmpKeyword.size() + sizeof kXmpFields + update.xmp->size();
  std::vector<uint8_t>& head = out->head;
  head.reserve(head_size);
  head.assign(kSignature, kSignature + sizeof kSignature);
  head.insert(head.end(), layout.ihdr.begin(), layout.ihdr.end());
  if (update.exif) {
    if (update.exif->size() > kMaxChunkLength) {
      *reason = "the Exif data is too large for a PNG chunk";
      return false;
    }
    AppendChunk(kPngExif, *update.exif, &head);
  }
  if (update.xmp) {
    std::vector<uint8_t> fields(kXmpKeyword.begin(), kXmpKeyword.end());
    // NUL after the keyword, no compression (flag and method), an empty
    // language tag and an empty translated keyword.
    fields.insert(fields.end(), std::begin(kXmpFields), std::end(kXmpFields));
    if (fields.size() + update.xmp->size() > kMaxChunkLength) {
      *reason = "the XMP packet is too large for a PNG chunk";
      return false;
    }
    AppendChunk(kPngItxt, fields,
                std::span(reinterpret_cast<const uint8_t*>(update.xmp->data()), update.xmp->size()),
                &head);
  }
  // The copies follow the head without gaps: after a head of 145 bytes, a stretch of 1000 lands at
  // 145 and the next at 1145.
  uint64_t to = head.size();
  for (const disk::FileStretch& stretch : layout.kept) {
    out->copies.push_back({stretch.offset, to, stretch.length});
    to += stretch.length;
  }
  out->size = to;
  return true;
}

}  // namespace concord::formats
