// SPDX-License-Identifier: MIT
// The tags the Exif standard requires in a directory, added when a save
// creates that directory. Readers that check files (and some that only
// decode them) expect them, and other writers add them the same way; a
// directory the file already had is left as it is, whatever it lacks.
#ifndef CONCORD_HOST_EXIF_REQUIRED_TAGS_H_
#define CONCORD_HOST_EXIF_REQUIRED_TAGS_H_

#include <cstdint>
#include <optional>

#include "host/store/exif_entries.h"

namespace concord::store {

// What the file had before this save, and what its image says.
struct ExifCreation {
  bool jpeg = false;                // else a TIFF
  bool had_exif = false;            // any Exif at all (so the first directory)
  bool had_exif_directory = false;  // the Exif sub-directory
  bool had_gps_directory = false;
  uint32_t pixel_width = 0;  // a JPEG's frame, 0 when unknown
  uint32_t pixel_height = 0;
  // A JPEG's JFIF density: dots per unit, and 1 (inch) or 2 (centimetre).
  std::optional<uint16_t> density_x, density_y;
  uint8_t density_unit = 0;
};

// Whether the Exif data holds a tag of the Exif sub-directory, or of the GPS
// directory.
bool HasExifDirectory(const ExifEntries& exif);
bool HasGpsDirectory(const ExifEntries& exif);

// Adds to exif, about to be written, the required tags of each directory
// this save creates: for a JPEG the resolution and YCbCr positioning of a
// new first directory; for a JPEG or TIFF the version, Flashpix version and
// colour space of a new Exif sub-directory (a JPEG's also its components
// and pixel dimensions) and the version of a new GPS directory (a TIFF's
// also its processing method). Tags already there are kept.
void AddRequiredExifTags(const ExifCreation& before, ExifEntries* exif);

// The Exif standard added the offset tags (OffsetTime 0x9010,
// OffsetTimeOriginal 0x9011, OffsetTimeDigitized 0x9012) in version 2.31:
// when exif, about to be written, holds one that before lacked, an
// ExifVersion below 0231 is raised to 0232, so that the directory still
// says which tags it may hold.
void RaiseExifVersionForOffsets(const ExifEntries& before, ExifEntries* exif);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIF_REQUIRED_TAGS_H_
