// SPDX-License-Identifier: MIT
// What a save changes in a file's Exif, as edits of TIFF entries: the
// difference between the Exif data as the file held it and as it is to be
// written. The TIFF block editor (host/formats/tiff_edit.h) then makes
// exactly those edits and keeps every other byte where it was, so that a
// maker note, a PrintIM block or a thumbnail, found through offsets no
// writer can know all of, still points at its data.
//
// Only the five directories an edit may reach are compared (the first
// image directory, the Exif, GPS and interoperability directories, the
// thumbnail's); a maker note's inner directories, a DNG's sub-images and
// the pointers and data offsets the editor places itself are never
// touched.
#ifndef CONCORD_HOST_EXIF_EDITS_H_
#define CONCORD_HOST_EXIF_EDITS_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/formats/tiff_edit.h"

namespace concord::store {

// The changes that turn before into after, values in the block's byte
// order. False, with a plain-words reason, for a changed value of a type a
// TIFF entry cannot hold.
bool ExifEdits(const Exiv2::ExifData& before, const Exiv2::ExifData& after, Exiv2::ByteOrder order,
               std::vector<formats::TiffChange>* changes, std::string* reason);

// The Exif block a file is to hold: original (its block as read, from "II"
// or "MM" on; empty when it has none) edited from before to after where they
// differ, or one made new; nullopt when after holds nothing. False, with a
// plain-words reason ending "the file was left as it is", when the changes
// cannot be placed within limit or a value cannot be stored.
bool EditedExifBlock(std::span<const uint8_t> original, const Exiv2::ExifData& before,
                     const Exiv2::ExifData& after, const formats::TiffSizeLimit& limit,
                     std::optional<std::vector<uint8_t>>* block, std::string* reason);

// Whether an Exif block, read by the project's own TIFF walk, holds every
// entry of intended an edit may reach with the type, count and value bytes
// the editor was to give it. False, with a plain-words reason naming the
// first entry that differs, otherwise: a save checks what it wrote without
// parsing it again through exiv2.
bool ExifBlockHolds(std::span<const uint8_t> block, const Exiv2::ExifData& intended,
                    std::string* reason);

// A change of one entry to the value of a datum, as ExifEdits makes it.
bool ExifEntryChange(formats::TiffDirectoryId directory, const Exiv2::Exifdatum& datum,
                     Exiv2::ByteOrder order, formats::TiffChange* change, std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIF_EDITS_H_
