// SPDX-License-Identifier: MIT
// A TIFF's metadata without its image data: the header, the directories
// and every value they point to, read by range, with each strip and tile
// replaced by an 8-byte placeholder that names it, and the list of the
// strips and tiles where the file holds them. The store reads its Exif
// entries from the skeleton, and a save checks that the file it wrote keeps
// every strip and tile where it was; the image data itself is never read.
//
// The skeleton keeps the file's offsets where no image data or long stretch
// of unreferenced bytes lies before them (the common layout, metadata
// first), so maker notes, whose inner offsets are their own, read as in the
// file. Further on, image data is cut out and the offsets that lead past it
// are moved; a maker note that would move is reported as something a save
// cannot carry over.
#ifndef CONCORD_HOST_TIFF_SKELETON_H_
#define CONCORD_HOST_TIFF_SKELETON_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/disk/byte_source.h"
#include "host/disk/new_file.h"

namespace concord::formats {

struct TiffImagePart {
  uint64_t offset = 0;
  uint64_t size = 0;
  auto operator<=>(const TiffImagePart&) const = default;
};

struct TiffSkeleton {
  std::vector<uint8_t> bytes;
  std::vector<TiffImagePart> parts;  // placeholder i stands for parts[i], in the file read
};

// False, with a plain-words error, for a source that is not a classic TIFF,
// has no strips or tiles, has strip or tile offsets without matching byte
// counts, or image data that lies outside the file.
bool ReadTiffSkeleton(const disk::ByteSource& source, TiffSkeleton* skeleton, std::string* reason);

// The index of the strip or tile whose placeholder sits at offset in a
// skeleton (or in exiv2's output written from one), if one is there.
std::optional<uint32_t> TiffPlaceholderAt(std::span<const uint8_t> bytes, uint64_t offset);

}  // namespace concord::formats

#endif  // CONCORD_HOST_TIFF_SKELETON_H_
