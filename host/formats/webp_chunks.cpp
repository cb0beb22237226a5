// SPDX-License-Identifier: MIT
#include "host/formats/webp_chunks.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "host/disk/buffered_reader.h"

namespace concord::formats {
namespace {

constexpr uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The VP8X chunk is ten bytes; a longer one keeps what follows, up to this.
constexpr uint32_t kMaxVp8xLength = 1024;
// The largest RIFF size: the container counts in 32 bits.
constexpr uint64_t kMaxRiffSize = 0xFFFFFFFFu;

// The caller must make sure that four bytes are present from at; nothing is checked here.
uint32_t ReadU32LE(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

uint32_t ReadU24LE(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16);
}

// Writes the low bytes of value and drops the rest without notice, so callers check beforehand
// that the value fits.
void PutLE(uint64_t value, int bytes, uint8_t* out) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Compares exactly four bytes without looking for a NUL, so the trailing space in names such as
// "VP8 " counts.
bool Is(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// The chunks that new metadata must follow. ALPH belongs here, although alone it does not make a
// file with an image.
bool IsImageChunk(const uint8_t* type) {
  return Is(type, "VP8 ") || Is(type, "VP8L") || Is(type, "ALPH") || Is(type, "ANMF");
}

// The length field holds the size without padding, while the data is filled up to an even length:
// 3 bytes of data store length 3 and take 8 + 3 + 1 = 12 bytes.
void AppendChunk(const char* type, std::span<const uint8_t> data, std::vector<uint8_t>* out) {
  out->insert(out->end(), type, type + 4);
  uint8_t length[4];
  PutLE(data.size(), 4, length);
  out->insert(out->end(), length, length + 4);
  out->insert(out->end(), data.begin(), data.end());
  if (data.size() % 2 != 0) out->push_back(0);
}

// The canvas of a simple file, from the header of its image: a lossy key
// frame's start code and sizes, or a lossless image's signature and sizes.
void ReadSimpleCanvas(disk::BufferedReader& reader, uint64_t data, uint32_t length,
                      const uint8_t* type, WebpLayout* layout) {
  // Each early return leaves width and height at 0, which PlanWebpRewrite takes as an unknown
  // canvas.
  uint8_t header[10] = {};
  std::string ignored;
  if (Is(type, "VP8 ")) {
    if (length < 10 || !reader.ReadAt(data, header, &ignored)) return;
    // A clear lowest bit marks a key frame. The start code follows the three-byte frame tag, and
    // only a key frame has it and the sizes.
    if ((header[0] & 1) != 0 || header[3] != 0x9D || header[4] != 0x01 || header[5] != 0x2A) return;
    // The sizes use 14 bits; the two bits above them hold a scaling hint and are masked off.
    layout->width = (header[6] | (header[7] << 8)) & 0x3FFF;
    layout->height = (header[8] | (header[9] << 8)) & 0x3FFF;
  } else if (Is(type, "VP8L")) {
    if (length < 5 || !reader.ReadAt(data, std::span<uint8_t>(header, 5), &ignored)) return;
    if (header[0] != 0x2F) return;
    // After the signature byte come 14 bits of width less one, 14 bits of height less one and the
    // alpha bit, so a stored 99 means 100 pixels.
    const uint32_t bits = ReadU32LE(header, 1);
    layout->width = (bits & 0x3FFF) + 1;
    layout->height = ((bits >> 14) & 0x3FFF) + 1;
    layout->alpha = ((bits >> 28) & 1) != 0;
  }
}

}  // namespace

bool ReadWebpLayout(const disk::ByteSource& source, WebpLayout* layout, std::string* reason) {
  *layout = WebpLayout();
  const uint64_t size = source.Size();
  uint8_t riff[12] = {};
  std::string ignored;
  if (size < sizeof riff || !source.ReadAt(0, riff, &ignored) || !Is(riff, "RIFF") ||
      !Is(riff + 8, "WEBP")) {
    *reason = "not a WebP file";
    return false;
  }
  layout->size = size;
  // The RIFF size counts from byte 8. One that claims more than the file holds is cut to the
  // file's end; bytes past a smaller one are not read as chunks, but PlanWebpRewrite carries them
  // over.
  layout->riff_end = std::min<uint64_t>(size, uint64_t{8} + ReadU32LE(riff, 4));
  const uint64_t end = layout->riff_end;
  disk::BufferedReader reader(source);
  bool image = false;
  bool first = true;
  for (uint64_t at = sizeof riff; at < end;) {
    uint8_t header[8];
    if (end - at < sizeof header) {
      *reason = "corrupt WebP file: a chunk header is cut short";
      return false;
    }
    if (!reader.ReadAt(at, header, reason)) return false;
    const uint32_t length = ReadU32LE(header, 4);
    const uint64_t data = at + sizeof header;
    // Compared by subtraction, with data known to be at most end, so that a large length is caught
    // without any sum.
    if (end - data < length) {
      *reason = "corrupt WebP file: a chunk runs past the end of the file";
      return false;
    }
    // The pad byte of an odd length; the container's last chunk may lack it.
    const uint64_t next = data + length + (length & 1);
    if (Is(header, "VP8X")) {
      if (!first) {
        *reason = "corrupt WebP file: a VP8X chunk that is not the first chunk";
        return false;
      }
      // The height field ends at byte 10, so a shorter chunk could not be read below.
      if (length < 10 || length > kMaxVp8xLength) {
        *reason = "corrupt WebP file: the VP8X chunk has " + std::to_string(length) + " bytes";
        return false;
      }
      layout->vp8x.resize(length);
      if (!source.ReadAt(data, layout->vp8x, reason)) return false;
      layout->width = ReadU24LE(layout->vp8x, 4) + 1;
      layout->height = ReadU24LE(layout->vp8x, 7) + 1;
    } else if (Is(header, "EXIF") || Is(header, "XMP ")) {
      // Metadata chunks are noted here and left out of kept, which is how a rewrite drops the old
      // ones.
      layout->metadata.push_back(
          {at, length, Is(header, "EXIF") ? WebpMetadataChunk::kExif : WebpMetadataChunk::kXmp});
    } else {
      // Only a simple file takes its canvas from the image, and only until one chunk has given it.
      if (layout->vp8x.empty() && layout->width == 0)
        ReadSimpleCanvas(reader, data, length, header, layout);
      if (Is(header, "ALPH") && layout->vp8x.empty()) layout->alpha = true;
      std::vector<disk::FileStretch>& kept = layout->kept;
      // Chunks that touch are joined into one stretch, so a rewrite needs few copies. A metadata
      // chunk between two others starts a new stretch.
      if (!kept.empty() && kept.back().offset + kept.back().length == at) {
        kept.back().length += next - at;
      } else {
        kept.push_back({at, next - at});
      }
      // Moved on at each image chunk, so after the loop it is the end of the last one.
      if (IsImageChunk(header)) layout->metadata_at = next;
      image = image || Is(header, "VP8 ") || Is(header, "VP8L") || Is(header, "ANMF");
    }
    first = false;
    // If the last pad byte is missing, next is one past end and the loop simply stops.
    at = next;
  }
  if (!image) {
    *reason = "corrupt WebP file: it has no image data";
    return false;
  }
  return true;
}

bool ReadWebpMetadata(const disk::ByteSource& source, const WebpLayout& layout,
                      MetadataPayloads* metadata, std::string* reason) {
  *metadata = MetadataPayloads();
  for (const WebpChunk& chunk : layout.metadata) {
    const bool exif = chunk.kind == WebpMetadataChunk::kExif;
    // The first chunk of each kind counts; later ones are skipped unread.
    if (exif ? metadata->exif.has_value() : metadata->xmp.has_value()) continue;
    // The length was checked against the file by ReadWebpLayout, so layout must come from this
    // same source.
    std::vector<uint8_t> data(chunk.length);
    if (!source.ReadAt(chunk.DataOffset(), data, reason)) return false;
    if (!exif) {
      metadata->xmp.emplace(data.begin(), data.end());
      continue;
    }
    // Some files put the JPEG-style Exif prefix before the TIFF data. It is removed so that the
    // payload starts at the TIFF header either way.
    if (data.size() >= sizeof kExifHeader &&
        std::memcmp(data.data(), kExifHeader, sizeof kExifHeader) == 0)
      data.erase(data.begin(), data.begin() + sizeof kExifHeader);
    metadata->exif = std::move(data);
  }
  return true;
}

// The other bits of an existing VP8X chunk are kept. The two metadata bits follow update alone, so
// a form it lacks has its flag cleared.
uint8_t WebpFlagsFor(const WebpLayout& layout, const MetadataPayloads& update) {
  uint8_t flags = layout.vp8x.empty() ? (layout.alpha ? kWebpAlphaFlag : 0) : layout.vp8x[0];
  flags &= static_cast<uint8_t>(~(kWebpExifFlag | kWebpXmpFlag));
  if (update.exif) flags |= kWebpExifFlag;
  if (update.xmp) flags |= kWebpXmpFlag;
  return flags;
}

// update is the whole metadata of the new file, not a change to the old: a form missing from it is
// gone after the rewrite. Nothing is written here; out only receives the head, the stretches to
// copy and the bytes to place between them.
bool PlanWebpRewrite(const WebpLayout& layout, const MetadataPayloads& update,
                     disk::NewFileLayout* out, std::string* reason) {
  *out = disk::NewFileLayout();
  std::vector<uint8_t>& head = out->head;
  head = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  const bool metadata = update.exif || update.xmp;
  // Metadata needs the extended form with a VP8X chunk. A simple file that gets none stays simple.
  if (!layout.vp8x.empty() || metadata) {
    std::vector<uint8_t> vp8x = layout.vp8x;
    if (vp8x.empty()) {
      // A size of 0 would also wrap to a huge number when 1 is taken off below.
      if (layout.width == 0 || layout.height == 0) {
        *reason = "cannot add metadata to this WebP file: the size of its image cannot be read";
        return false;
      }
      vp8x.assign(10, 0);
      PutLE(layout.width - 1, 3, vp8x.data() + 4);
      PutLE(layout.height - 1, 3, vp8x.data() + 7);
    }
    vp8x[0] = WebpFlagsFor(layout, update);
    AppendChunk("VP8X", vp8x, &head);
  }
  disk::NewFileLayout::Piece chunks;
  if (update.exif) AppendChunk("EXIF", *update.exif, &chunks.bytes);
  if (update.xmp) {
    const auto* packet = reinterpret_cast<const uint8_t*>(update.xmp->data());
    AppendChunk("XMP ", std::span<const uint8_t>(packet, update.xmp->size()), &chunks.bytes);
  }
  // The running position in the new file; each piece is placed at it and moves it on.
  uint64_t to = head.size();
  const auto copy = [&](const disk::FileStretch& stretch) {
    // The last stretch may count a pad byte the file lacks. For one from 12 to 1002 with riff_end
    // at 1001, 989 bytes are copied but the position moves by 990, so what follows starts at an
    // even offset.
    const uint64_t present = std::min(stretch.offset + stretch.length, layout.riff_end);
    out->copies.push_back({stretch.offset, to, present - stretch.offset});
    to += stretch.length;
  };
  const auto place_metadata = [&] {
    // Once placed, the bytes are cleared and further calls do nothing, so each place below can
    // call this without asking whether it was done.
    if (chunks.bytes.empty()) return;
    chunks.to = to;
    to += chunks.bytes.size();
    out->placed.push_back(std::move(chunks));
    chunks.bytes.clear();
  };
  for (const disk::FileStretch& stretch : layout.kept) {
    if (stretch.offset >= layout.metadata_at) place_metadata();
    // For a stretch from 30 to 500 with the image ending at 400, this copies 370 bytes, places the
    // metadata and copies the last 100.
    if (stretch.offset < layout.metadata_at &&
        stretch.offset + stretch.length > layout.metadata_at) {
      // The stretch runs on past the image: split where the metadata goes.
      copy({stretch.offset, layout.metadata_at - stretch.offset});
      place_metadata();
      copy({layout.metadata_at, stretch.offset + stretch.length - layout.metadata_at});
    } else {
      copy(stretch);
    }
  }
  // Covers the common case in which no kept chunk follows the image.
  place_metadata();
  // Checked before the size is stored, as PutLE would cut a larger one to 32 bits.
  if (to - 8 > kMaxRiffSize) {
    *reason = "the WebP file would be too large for its container";
    return false;
  }
  // The size can be filled in only now that all chunks are placed. It leaves out the first 8
  // bytes.
  PutLE(to - 8, 4, head.data() + 4);
  // Bytes after the container are carried over behind it, once the RIFF size is set, so they stay
  // uncounted.
  if (layout.size > layout.riff_end) {
    out->copies.push_back({layout.riff_end, to, layout.size - layout.riff_end});
    to += layout.size - layout.riff_end;
  }
  out->size = to;
  return true;
}

}  // namespace concord::formats
