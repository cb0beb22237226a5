// SPDX-License-Identifier: MIT
// What a save changes in a file's Exif, as edits of TIFF entries: the
// difference between the Exif entries as the file held them and as they
// are to be written. The TIFF block editor (host/formats/tiff_edit.h) then
// makes exactly those edits and keeps every other byte where it was, so
// that a maker note, a PrintIM block or a thumbnail, found through offsets
// no writer can know all of, still points at its data.
//
// Only the five directories the store holds are compared (the first image
// directory, the Exif, GPS and interoperability directories, the
// thumbnail's); the pointers and data offsets the editor places itself are
// never touched.
#ifndef CONCORD_HOST_EXIF_EDITS_H_
#define CONCORD_HOST_EXIF_EDITS_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/formats/tiff_edit.h"
#include "host/store/exif_entries.h"

namespace concord::store {

// The changes that turn before into after, values in after's byte order
// (which is before's). False, with a plain-words reason, for a changed
// value no TIFF entry can hold.
bool ExifEdits(const ExifEntries& before, const ExifEntries& after,
               std::vector<formats::TiffChange>* changes, std::string* reason);

// The Exif block a file is to hold: original (its block as read, from "II"
// or "MM" on; empty when it has none) edited from before to after where they
// differ, or one made new; nullopt when after holds nothing. False, with a
// plain-words reason ending "the file was left as it is", when the changes
// cannot be placed within limit or a value cannot be stored.
bool EditedExifBlock(std::span<const uint8_t> original, const ExifEntries& before,
                     const ExifEntries& after, const formats::TiffSizeLimit& limit,
                     std::optional<std::vector<uint8_t>>* block, std::string* reason);

// Whether written holds every entry of intended an edit may reach with the
// same type, count and value: a save checks what it wrote, read back by
// the project's own TIFF walk, against what it meant. False, with a
// plain-words reason naming the first entry that differs, otherwise.
bool ExifEntriesHold(const ExifEntries& written, const ExifEntries& intended, std::string* reason);
// The same for an Exif block, read first.
bool ExifBlockHolds(std::span<const uint8_t> block, const ExifEntries& intended,
                    std::string* reason);

}  // namespace concord::store

#endif  // CONCORD_HOST_EXIF_EDITS_H_
