// SPDX-License-Identifier: MIT
// The checks every test of the in-place TIFF editor makes of an edit: what
// the result holds, read through the walk, against the original with the
// changes made, and the bytes of the original left where they were.
#ifndef CONCORD_TESTS_FORMATS_TIFF_EDIT_CHECKS_H_
#define CONCORD_TESTS_FORMATS_TIFF_EDIT_CHECKS_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/formats/tiff_edit.h"

namespace concord::formats::tiff_edit_checks {

using Bytes = std::vector<uint8_t>;

// A NUL-ended text, and numbers in a byte order.
Bytes Text(const std::string& text);
Bytes U16(std::vector<uint16_t> values, bool be);
Bytes U32(std::vector<uint32_t> values, bool be);

TiffChange SetText(TiffDirectoryId id, uint16_t tag, const std::string& text);
TiffChange SetShort(TiffDirectoryId id, uint16_t tag, uint16_t value, bool be);

// An entry as a reader sees it: its type, count and value bytes. A pointer
// to a directory the walk reads holds no bytes (where the directory lies
// may change; that it is there is checked); a value outside the block
// holds its entry's field, which must be kept as it is.
struct Content {
  uint16_t type = 0;
  uint32_t count = 0;
  Bytes bytes;
  bool operator==(const Content&) const = default;
};
using Directory = std::map<uint16_t, Content>;
// By TiffDirectoryId: IFD0, Exif, GPS, interoperability, IFD1.
using Directories = std::array<std::optional<Directory>, 5>;

Directories ReadDirectories(const Bytes& block);
// The original's directories with the changes made, as values.
Directories Expected(const Bytes& original, const std::vector<TiffChange>& changes);
void ExpectSameDirectories(const Directories& got, const Directories& want);

// Every check an edit must pass, the new block left in *result: it holds
// what Expected says; every kept byte of the original outside the patches
// is unchanged; the patches lie in the header's field or in directories;
// directories written anew start on even offsets with their entries in
// tag order; the plan as a new file reads as the bytes applied in memory.
void ExpectSoundEdit(const Bytes& original, const std::vector<TiffChange>& changes,
                     const TiffEditPlan& plan, Bytes* result);

}  // namespace concord::formats::tiff_edit_checks

#endif  // CONCORD_TESTS_FORMATS_TIFF_EDIT_CHECKS_H_
