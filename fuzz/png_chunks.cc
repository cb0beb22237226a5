// SPDX-License-Identifier: MIT
// The concord tool's PNG chunk code: the chunk layout read by range with
// its CRCs, the Exif and XMP it finds (eXIf, the legacy "Raw profile type
// exif" text chunks, iTXt, plain or compressed) and the rewrite that puts
// new eXIf and iTXt chunks in and copies the rest by range. The first byte
// chooses what the rewrite writes: bit 0 an Exif block, bit 1 an XMP packet
// (taken from the file's own or from the input's last bytes); bit 2 puts
// right every chunk's CRC first, so that mutations reach the decoding of
// the chunks' content. The rewritten file, read through the view a save
// checks it with and in memory alike, must parse, hold exactly what was
// written, keep every other chunk and the bytes after IEND unchanged, pass
// the save's check of its copies, and a second rewrite must change nothing.
#include "host/formats/png_chunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/disk/new_file_source.h"
#include "host/formats/kept_stretches.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::PngLayout;
using concord::formats::PngMetadata;
using concord::formats::PngMetadataUpdate;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckLayout(uint64_t size, const PngLayout& layout) {
  Require(layout.ihdr.size() == 25 && !layout.kept.empty() && layout.end <= size);
  uint64_t at = 8 + layout.ihdr.size();
  for (const concord::disk::FileStretch& stretch : layout.kept) {
    Require(stretch.offset >= at && stretch.length > 0);
    at = stretch.offset + stretch.length;
  }
  Require(at == size);
  at = 0;
  for (const concord::formats::PngChunk& chunk : layout.metadata) {
    Require(chunk.offset >= at && chunk.End() <= layout.end);
    at = chunk.End();
  }
}

// The bytes a rewrite must keep: every kept stretch, joined.
std::vector<uint8_t> Kept(std::span<const uint8_t> file, const PngLayout& layout) {
  std::vector<uint8_t> bytes;
  for (const concord::disk::FileStretch& stretch : layout.kept)
    bytes.insert(bytes.end(), file.begin() + static_cast<ptrdiff_t>(stretch.offset),
                 file.begin() + static_cast<ptrdiff_t>(stretch.offset + stretch.length));
  return bytes;
}

// The rewritten file's bytes, as a save would write them.
std::vector<uint8_t> Rewrite(std::span<const uint8_t> file, const PngLayout& layout,
                             const PngMetadataUpdate& update, PngLayout* after) {
  concord::disk::NewFileLayout planned;
  std::string error;
  Require(concord::formats::PlanPngRewrite(layout, update, &planned, &error));
  const concord::disk::NewFileContent content = planned.Content();
  const MemoryByteSource old(file);
  const concord::disk::NewFileSource view(content, old);
  std::vector<uint8_t> out(static_cast<size_t>(content.size));
  Require(view.ReadAt(0, out, &error));
  // The view a save reads its new file back through, and the bytes
  // themselves, give the same layout.
  PngLayout seen;
  Require(concord::formats::ReadPngLayout(view, &seen, &error));
  Require(concord::formats::ReadPngLayout(MemoryByteSource(out), after, &error));
  Require(seen.ihdr == after->ihdr && seen.kept == after->kept && seen.end == after->end &&
          seen.metadata.size() == after->metadata.size());
  Require(concord::formats::StretchesCopied(layout.kept, file.size(), content.copies, after->kept));
  return out;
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
  const MemoryByteSource source(file);
  PngLayout layout;
  std::string error;
  if (!concord::formats::ReadPngLayout(source, &layout, &error)) {
    Require(!error.empty());
    return 0;
  }
  CheckLayout(file.size(), layout);
  PngMetadata metadata;
  const bool readable = concord::formats::ReadPngMetadata(source, layout, &metadata, &error);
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
  PngLayout after;
  const std::vector<uint8_t> out = Rewrite(file, layout, update, &after);
  CheckLayout(out.size(), after);
  Require(after.ihdr == layout.ihdr && Kept(file, layout) == Kept(out, after));
  PngMetadata written;
  Require(concord::formats::ReadPngMetadata(MemoryByteSource(out), after, &written, &error));
  Require(written.exif == update.exif && !written.exif_from_legacy);
  Require(written.xmp == update.xmp);
  PngLayout again;
  Require(Rewrite(out, after, update, &again) == out);
  return 0;
}
