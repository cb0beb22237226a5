// SPDX-License-Identifier: MIT
// The store's TIFF skeleton: the input is read as a TIFF file by range, its
// strips and tiles replaced by placeholders, and the skeleton, standing for
// exiv2's output written from it, has its image data placed. The new file
// (the patched skeleton, then the image data copied to where the placement
// says) must read back as a TIFF whose every strip and tile is where it was
// placed and holds the original's bytes, unless the skeleton says a save
// would refuse the file.
#include "host/formats/tiff_skeleton.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"

namespace {

using concord::disk::MemoryByteSource;
using concord::formats::TiffImagePart;
using concord::formats::TiffImagePlacement;
using concord::formats::TiffSkeleton;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  TiffSkeleton skeleton;
  std::string error;
  if (!concord::formats::ReadTiffSkeleton(MemoryByteSource(file), &skeleton, &error)) {
    Require(!error.empty());
    return 0;
  }
  Require(!skeleton.parts.empty());
  for (const TiffImagePart& part : skeleton.parts)
    Require(part.offset <= size && part.size <= size - part.offset);

  // A file a save refuses to write back need not place.
  if (!skeleton.unsupported.empty()) return 0;
  std::vector<uint8_t> head = skeleton.bytes;
  TiffImagePlacement placement;
  Require(concord::formats::PlaceTiffImageData(&head, skeleton.parts, &placement, &error));
  Require(placement.placed.size() == skeleton.parts.size());
  Require(placement.file_size >= head.size());
  // Small inputs make small files; the bound keeps the check's memory sane.
  Require(placement.file_size <= head.size() + 2 * size + 8192);
  std::vector<uint8_t> written(static_cast<size_t>(placement.file_size), 0);
  std::copy(head.begin(), head.end(), written.begin());
  for (const concord::disk::RangeCopy& copy : placement.copies) {
    Require(copy.from + copy.length <= size && copy.to >= head.size() &&
            copy.to + copy.length <= written.size());
    std::memcpy(written.data() + copy.to, data + copy.from, copy.length);
  }

  TiffSkeleton again;
  Require(concord::formats::ReadTiffSkeleton(MemoryByteSource(written), &again, &error));
  std::vector<TiffImagePart> found = again.parts;
  std::vector<TiffImagePart> placed = placement.placed;
  std::sort(found.begin(), found.end());
  std::sort(placed.begin(), placed.end());
  Require(found == placed);
  for (size_t i = 0; i < skeleton.parts.size(); ++i) {
    const TiffImagePart& from = skeleton.parts[i];
    const TiffImagePart& to = placement.placed[i];
    Require(from.size == to.size);
    Require(std::memcmp(data + from.offset, written.data() + to.offset, from.size) == 0);
  }
  return 0;
}
