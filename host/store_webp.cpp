// SPDX-License-Identifier: MIT
#include "host/store_webp.h"

#include <cstring>
#include <memory>

#include "host/byte_reader.h"
#include "host/exif_kept.h"
#include "host/exiv_image.h"

namespace concord_host {
namespace {

// Reads, rebuilds and checks WebP files for a store. ImageChunks reduces a file to what must
// survive a save: its chunks without the metadata ones. LoadWebpState runs that walk to reject a
// damaged file before exiv2 parses it, then fills the state. BuildWebp starts again from the
// state's file bytes and applies the changed groups, and VerifyWebp compares the chunks of the old
// and the written bytes.
struct RiffChunk {
  std::string type;
  std::span<const uint8_t> data;
};

// The caller must make sure that four bytes exist at this offset. The casts keep the shift by 24
// out of signed int, where it could overflow.
uint32_t ReadU32LE(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<uint32_t>(bytes[at + 2]) << 16) |
         (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

// The chunks after "RIFF size WEBP", each padded to an even length.
bool ParseRiff(std::span<const uint8_t> file, std::vector<RiffChunk>* chunks, std::string* error) {
  chunks->clear();
  if (!IsWebpFile(file)) {
    *error = "not a WebP file";
    return false;
  }
  // The RIFF size leaves out its first 8 bytes: a size of 100 in a file of 200 bytes ends at 108,
  // and what follows is not parsed. A size beyond the file is cut to the file's end.
  const size_t riff_end = std::min<size_t>(file.size(), size_t{8} + ReadU32LE(file, 4));
  size_t at = 12;
  while (at < riff_end) {
    if (!RangeFits(at, 8, riff_end)) {
      *error = "corrupt WebP file: a chunk header is cut short";
      return false;
    }
    const size_t length = ReadU32LE(file, at + 4);
    if (!RangeFits(at + 8, length, riff_end)) {
      *error = "corrupt WebP file: a chunk runs past the end of the file";
      return false;
    }
    chunks->push_back({std::string(reinterpret_cast<const char*>(file.data() + at), 4),
                       file.subspan(at + 8, length)});
    // An odd chunk is followed by a pad byte: length 5 advances by 8 + 5 + 1 = 14. If the last pad
    // byte is absent, the loop still ends without an error.
    at += 8 + length + (length & 1);
  }
  return true;
}

// Every chunk but the metadata, and VP8X without its EXIF and XMP flags.
bool ImageChunks(std::span<const uint8_t> file, std::vector<std::vector<uint8_t>>* parts,
                 std::string* error) {
  std::vector<RiffChunk> chunks;
  if (!ParseRiff(file, &chunks, error)) return false;
  parts->clear();
  for (const RiffChunk& chunk : chunks) {
    if (chunk.type == "EXIF" || chunk.type == "XMP ") continue;
    std::vector<uint8_t> part(chunk.type.begin(), chunk.type.end());
    part.insert(part.end(), chunk.data.begin(), chunk.data.end());
    // The type fills the first four bytes of part, so index 4 is the flags byte. The mask clears
    // 0x08 (EXIF) and 0x04 (XMP): 0x1C becomes 0x10.
    if (chunk.type == "VP8X") {
      // A simple file gains this chunk when metadata is added: only a
      // VP8X already there is compared.
      if (part.size() > 4) part[4] &= static_cast<uint8_t>(~0x0C);
    }
    parts->push_back(std::move(part));
  }
  return true;
}

bool WithoutAddedVp8x(const std::vector<std::vector<uint8_t>>& before,
                      std::vector<std::vector<uint8_t>> after) {
  const auto is_vp8x = [](const std::vector<uint8_t>& part) {
    return part.size() >= 4 && std::memcmp(part.data(), "VP8X", 4) == 0;
  };
  const bool had = !before.empty() && is_vp8x(before.front());
  // A leading VP8X is dropped only if the old file had none. Otherwise both stay in the
  // comparison, and a changed canvas size makes it fail.
  if (!had && !after.empty() && is_vp8x(after.front())) after.erase(after.begin());
  return before == after;
}

}  // namespace

bool IsWebpFile(std::span<const uint8_t> bytes) {
  return bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
         std::memcmp(bytes.data() + 8, "WEBP", 4) == 0;
}

bool LoadWebpState(std::vector<uint8_t> bytes, StoreState* state, std::string* reason) {
  std::vector<std::vector<uint8_t>> parts;
  // Called for its checks; the parts are not used. Both failure returns come before the state is
  // touched.
  if (!ImageChunks(bytes, &parts, reason)) return false;
  std::unique_ptr<Exiv2::Image> image;
  try {
    image = OpenExivImage(bytes);
    image->readMetadata();
  } catch (const std::exception& e) {
    *reason = std::string("corrupt or unreadable file: ") + e.what();
    return false;
  }
  state->format = kWebpFormatCode;
  state->exif = std::move(image->exifData());
  state->xmp = std::move(image->xmpData());
  state->byte_order = image->byteOrder();
  state->xmp_index.Invalidate();
  const std::string& packet = state->xmp.xmpPacket();
  state->xmp_packet_present = !packet.empty();
  // No properties despite a packet means either an empty packet or one that exiv2 could not parse;
  // decoding it again tells which.
  if (!packet.empty() && state->xmp.empty()) {
    Exiv2::XmpData check;
    state->xmp_unreadable = Exiv2::XmpParser::decode(check, packet) != 0;
  }
  state->file = std::move(bytes);
  return true;
}

bool BuildWebp(const StoreState& state, std::vector<uint8_t>* out, std::string* reason) {
  std::unique_ptr<Exiv2::Image> image = OpenExivImage(state.file);
  image->readMetadata();
  if (state.exif_changed) image->setExifData(state.exif);
  if (state.xmp_changed) {
    // The image holds the properties and the packet text separately, so removing XMP clears both.
    if (state.xmp.empty()) {
      image->clearXmpData();
      image->clearXmpPacket();
    } else {
      image->setXmpData(state.xmp);
    }
    // False makes exiv2 serialize the properties instead of reusing the packet text it read.
    image->writeXmpFromPacket(false);
  } else {
    image->writeXmpFromPacket(true);  // the packet as it was read, byte for byte
  }
  image->clearIptcData();
  image->writeMetadata();
  *out = ExivImageBytes(*image);
  if (out->empty()) {
    *reason = "exiv2 wrote an empty WebP file";
    return false;
  }
  return true;
}

bool VerifyWebp(const StoreState& state, const StoreState& written, std::string* reason) {
  std::vector<std::vector<uint8_t>> before;
  std::vector<std::vector<uint8_t>> after;
  std::string error;
  if (!ImageChunks(state.file, &before, &error) || !ImageChunks(written.file, &after, &error)) {
    *reason = "the written WebP file cannot be read back: " + error;
    return false;
  }
  if (!WithoutAddedVp8x(before, std::move(after))) {
    *reason = "the image data would have changed; the file was left as it is";
    return false;
  }
  if (!ExifTagsKept(state.exif, written.exif, reason)) return false;
  // This compares the number of properties, after the image data and the Exif tags have passed.
  if (written.xmp.count() != state.xmp.count()) {
    *reason = "the XMP packet was not written as intended; the file was left as it is";
    return false;
  }
  return true;
}

}  // namespace concord_host
