// SPDX-License-Identifier: MIT
// The concord tool's PNG chunk code: the chunk layout with its CRCs, the
// Exif and XMP it finds (eXIf, the legacy "Raw profile type exif" text
// chunks, iTXt, plain or compressed) and the rewrite that puts new eXIf and
// iTXt chunks in. The first byte chooses what the rewrite writes: bit 0 an
// Exif block, bit 1 an XMP packet (taken from the file's own or from the
// input's last bytes); bit 2 puts right every chunk's CRC first, so that
// mutations reach the decoding of the chunks' content. The rewritten file
// must parse, hold exactly what was
// written, keep every other chunk and the bytes after IEND unchanged, and a
// second rewrite must change nothing.
#include "host/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace {

using concord_host::PngLayout;
using concord_host::PngMetadata;
using concord_host::PngMetadataUpdate;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckLayout(std::span<const uint8_t> file, const PngLayout& layout) {
  Require(!layout.chunks.empty() && layout.chunks.front().type == concord_host::kPngIhdr &&
          layout.chunks.back().type == concord_host::kPngIend);
  size_t at = 8;
  for (const concord_host::PngChunk& chunk : layout.chunks) {
    Require(chunk.offset == at && chunk.End() <= file.size());
    at = chunk.End();
  }
  Require(layout.end == at);
}

// Recomputes the CRC of every whole chunk after the signature.
void FixCrcs(std::vector<uint8_t>* file) {
  size_t at = 8;
  while (at + 12 <= file->size()) {
    const uint32_t length = (uint32_t{(*file)[at]} << 24) | (uint32_t{(*file)[at + 1]} << 16) |
                            (uint32_t{(*file)[at + 2]} << 8) | (*file)[at + 3];
    if (length > file->size() - at - 12) return;
    const uint32_t crc = static_cast<uint32_t>(crc32(0L, file->data() + at + 4, length + 4));
    for (int i = 0; i < 4; ++i)
      (*file)[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
    at += size_t{12} + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (mode & 4) FixCrcs(&bytes);
  const std::span<const uint8_t> file(bytes);
  PngLayout layout;
  std::string error;
  if (!concord_host::ParsePngLayout(file, &layout, &error)) {
    Require(!error.empty());
    return 0;
  }
  CheckLayout(file, layout);
  PngMetadata metadata;
  const bool readable = concord_host::ReadPngMetadata(file, layout, &metadata, &error);
  Require(readable || !error.empty());

  // The update: the file's own values where it has them, else a tail of the
  // input, so both the values and the chunks around them vary.
  const std::span<const uint8_t> tail =
      file.subspan(file.size() - std::min<size_t>(file.size(), 64));
  PngMetadataUpdate update;
  if (mode & 1) {
    update.exif =
        readable && metadata.exif ? *metadata.exif : std::vector<uint8_t>(tail.begin(), tail.end());
  }
  if (mode & 2) {
    update.xmp = readable && metadata.xmp ? *metadata.xmp : std::string(tail.begin(), tail.end());
  }
  std::vector<uint8_t> out;
  if (!concord_host::RewritePngMetadata(file, layout, update, &out, &error)) {
    Require(!error.empty());
    return 0;
  }
  PngLayout after;
  Require(concord_host::ParsePngLayout(out, &after, &error));
  CheckLayout(out, after);
  Require(concord_host::PngImageChunks(file, layout) == concord_host::PngImageChunks(out, after));
  PngMetadata written;
  Require(concord_host::ReadPngMetadata(out, after, &written, &error));
  Require(written.exif == update.exif && !written.exif_from_legacy);
  Require(written.xmp == update.xmp);
  std::vector<uint8_t> again;
  Require(concord_host::RewritePngMetadata(out, after, update, &again, &error));
  Require(again == out);
  return 0;
}
