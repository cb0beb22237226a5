// SPDX-License-Identifier: MIT
// The concord tool's WebP chunk code: the RIFF chunk walk by range, the
// EXIF and XMP payloads it finds, and the rewrite that puts new metadata
// chunks after the image data, sets the VP8X chunk (adding one to a simple
// file) and the RIFF size, and copies every other chunk by range. The
// first byte chooses what the rewrite writes: bit 0 an Exif block, bit 1 an
// XMP packet (taken from the file's own or from the input's last bytes);
// bit 2 sets the RIFF size to the input's length first, so that mutations
// reach the chunks rather than the container's end. When the rewrite can
// be made, the new file, read through the view a save checks it with and
// in memory alike, must parse, hold exactly what was written with the
// flags that announce it, keep the canvas, every other chunk and the bytes
// after the container unchanged, pass the save's check of its copies, and
// a second rewrite must change nothing.
#include "host/formats/webp_chunks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "host/disk/new_file_source.h"
#include "host/formats/kept_stretches.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::MetadataPayloads;
using concord::formats::WebpLayout;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

void CheckLayout(const WebpLayout& layout) {
  Require(layout.riff_end <= layout.size && !layout.kept.empty());
  uint64_t at = 12;
  for (const concord::disk::FileStretch& stretch : layout.kept) {
    Require(stretch.offset >= at && stretch.length > 0);
    at = stretch.offset + stretch.length;
  }
  Require(at <= layout.riff_end + 1 && layout.metadata_at > 12 && layout.metadata_at <= at);
  for (const concord::formats::WebpChunk& chunk : layout.metadata)
    Require(chunk.DataOffset() + chunk.length <= layout.riff_end);
}

// The bytes a rewrite must keep: every kept stretch, joined, a pad byte
// the container's end cut off read as zero.
std::vector<uint8_t> Kept(std::span<const uint8_t> file, const WebpLayout& layout) {
  std::vector<uint8_t> bytes;
  for (const concord::disk::FileStretch& stretch : layout.kept) {
    const uint64_t end = std::min(stretch.offset + stretch.length, layout.riff_end);
    bytes.insert(bytes.end(), file.begin() + static_cast<ptrdiff_t>(stretch.offset),
                 file.begin() + static_cast<ptrdiff_t>(end));
    bytes.resize(bytes.size() + (stretch.offset + stretch.length - end), 0);
  }
  return bytes;
}

std::vector<uint8_t> After(std::span<const uint8_t> file, const WebpLayout& layout) {
  return std::vector<uint8_t>(file.begin() + static_cast<ptrdiff_t>(layout.riff_end), file.end());
}

// The rewritten file's bytes, as a save would write them; empty when the
// rewrite cannot be made.
std::vector<uint8_t> Rewrite(std::span<const uint8_t> file, const WebpLayout& layout,
                             const MetadataPayloads& update, WebpLayout* after) {
  concord::disk::NewFileLayout planned;
  std::string error;
  if (!concord::formats::PlanWebpRewrite(layout, update, &planned, &error)) {
    Require(!error.empty());
    return {};
  }
  const concord::disk::NewFileContent content = planned.Content();
  const MemoryByteSource old(file);
  const concord::disk::NewFileSource view(content, old);
  std::vector<uint8_t> out(static_cast<size_t>(content.size));
  Require(view.ReadAt(0, out, &error));
  WebpLayout seen;
  Require(concord::formats::ReadWebpLayout(view, &seen, &error));
  Require(concord::formats::ReadWebpLayout(MemoryByteSource(out), after, &error));
  Require(seen.kept == after->kept && seen.vp8x == after->vp8x &&
          seen.metadata.size() == after->metadata.size() && seen.riff_end == after->riff_end);
  std::span<const concord::disk::RangeCopy> copies = content.copies;
  if (layout.size > layout.riff_end) copies = copies.first(copies.size() - 1);
  Require(concord::formats::StretchesCopied(layout.kept, layout.riff_end, copies, after->kept));
  return out;
}

std::optional<std::vector<uint8_t>> AsRead(const std::optional<std::vector<uint8_t>>& exif) {
  static const uint8_t kHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (!exif || exif->size() < 6 || std::memcmp(exif->data(), kHeader, 6) != 0) return exif;
  return std::vector<uint8_t>(exif->begin() + 6, exif->end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  std::vector<uint8_t> bytes(data + 1, data + size);
  if ((mode & 4) && bytes.size() >= 8) {
    const uint64_t riff = bytes.size() - 8;
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  }
  const std::span<const uint8_t> file(bytes);
  const MemoryByteSource source(file);
  WebpLayout layout;
  std::string error;
  if (!concord::formats::ReadWebpLayout(source, &layout, &error)) {
    Require(!error.empty());
    return 0;
  }
  CheckLayout(layout);
  MetadataPayloads metadata;
  Require(concord::formats::ReadWebpMetadata(source, layout, &metadata, &error));

  const std::span<const uint8_t> tail =
      file.subspan(file.size() - std::min<size_t>(file.size(), 64));
  MetadataPayloads update;
  if (mode & 1)
    update.exif = metadata.exif ? *metadata.exif : std::vector<uint8_t>(tail.begin(), tail.end());
  if (mode & 2) update.xmp = metadata.xmp ? *metadata.xmp : std::string(tail.begin(), tail.end());
  WebpLayout after;
  const std::vector<uint8_t> out = Rewrite(file, layout, update, &after);
  if (out.empty()) return 0;
  CheckLayout(after);
  Require(Kept(file, layout) == Kept(out, after) && After(file, layout) == After(out, after));
  Require(after.width == layout.width && after.height == layout.height);
  const bool extended = !layout.vp8x.empty() || update.exif || update.xmp;
  Require(after.vp8x.empty() != extended);
  if (extended) Require(after.vp8x[0] == concord::formats::WebpFlagsFor(layout, update));
  MetadataPayloads written;
  Require(concord::formats::ReadWebpMetadata(MemoryByteSource(out), after, &written, &error));
  Require(written.exif == AsRead(update.exif) && written.xmp == update.xmp);
  WebpLayout again;
  Require(Rewrite(out, after, update, &again) == out);
  return 0;
}
