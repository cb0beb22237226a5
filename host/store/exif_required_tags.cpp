// SPDX-License-Identifier: MIT
#include "host/store/exif_required_tags.h"

#include <algorithm>
#include <string>
#include <vector>

#include "host/formats/tiff_tags.h"

namespace concord::store {
namespace {

using Dir = TiffDirectoryId;

// The helpers below all end here, so a tag the caller has already set wins over the default.
// SetValue encodes the value in exif's own byte order, which lets the helpers work with plain
// numbers.
void AddIfMissing(ExifEntries* exif, Dir directory, uint16_t tag, const Exiv2::Value& value) {
  if (exif->Find(directory, tag) == nullptr) exif->SetValue(directory, tag, value);
}

void AddShort(ExifEntries* exif, Dir directory, uint16_t tag, uint16_t number) {
  Exiv2::UShortValue value;
  value.value_.push_back(number);
  AddIfMissing(exif, directory, tag, value);
}

void AddLong(ExifEntries* exif, Dir directory, uint16_t tag, uint32_t number) {
  Exiv2::ULongValue value;
  value.value_.push_back(number);
  AddIfMissing(exif, directory, tag, value);
}

// Stores a whole number over 1: 300 becomes 300/1.
void AddRational(ExifEntries* exif, Dir directory, uint16_t tag, uint32_t number) {
  Exiv2::URationalValue value;
  value.value_.push_back({number, 1});
  AddIfMissing(exif, directory, tag, value);
}

// The type is a parameter because the same kind of byte string is stored as UNDEFINED for some
// tags and as BYTE for the GPS version. Single bytes have no order, so they are stored as given.
void AddBytes(ExifEntries* exif, Dir directory, uint16_t tag, Exiv2::TypeId type,
              std::vector<uint8_t> bytes) {
  Exiv2::DataValue value(type);
  value.read(bytes.data(), static_cast<long>(bytes.size()));
  AddIfMissing(exif, directory, tag, value);
}

// Tag numbers of the Exif standard this file needs.
constexpr uint16_t kXResolution = 0x011A;
constexpr uint16_t kYResolution = 0x011B;
constexpr uint16_t kResolutionUnit = 0x0128;
constexpr uint16_t kYCbCrPositioning = 0x0213;
constexpr uint16_t kExifVersion = 0x9000;
constexpr uint16_t kFlashpixVersion = 0xA000;
constexpr uint16_t kColorSpace = 0xA001;
constexpr uint16_t kComponentsConfiguration = 0x9101;
constexpr uint16_t kPixelXDimension = 0xA002;
constexpr uint16_t kPixelYDimension = 0xA003;
constexpr uint16_t kGpsVersionId = 0x0000;
constexpr uint16_t kGpsProcessingMethod = 0x001B;
constexpr uint16_t kOffsetTags[] = {0x9010, 0x9011, 0x9012};

}  // namespace

bool HasExifDirectory(const ExifEntries& exif) { return exif.HasDirectory(Dir::kExif); }

bool HasGpsDirectory(const ExifEntries& exif) { return exif.HasDirectory(Dir::kGps); }

// The tests look at exif as it is about to be written, so call this once the save's own changes
// are in it; a directory that first appears afterwards gets nothing. The three steps are
// independent: a file that had a first directory but no Exif sub-directory skips the first step
// and still gets the second.
void AddRequiredExifTags(const ExifCreation& before, ExifEntries* exif) {
  const bool jpeg = before.jpeg;
  // The test for an empty set keeps a save that writes no Exif from creating a block just to hold
  // these defaults.
  if (jpeg && !before.had_exif && !exif->empty()) {
    // The JFIF density is the file's own statement of its resolution;
    // without one, 72 dots per inch is what readers assume anyway.
    const bool density = before.density_x && before.density_y && *before.density_x != 0 &&
                         *before.density_y != 0 &&
                         (before.density_unit == 1 || before.density_unit == 2);
    // Both densities and the unit must be usable, or none is used: a file that gives only the
    // horizontal density gets 72 for both axes.
    AddRational(exif, Dir::kIfd0, kXResolution, density ? *before.density_x : 72);
    AddRational(exif, Dir::kIfd0, kYResolution, density ? *before.density_y : 72);
    // Exif numbers the units one higher than JFIF: inch is 1 there and 2 here, centimetre 2 and 3.
    // A JFIF density of 118 by 118 per centimetre thus gives 118/1, 118/1 and unit 3.
    AddShort(exif, Dir::kIfd0, kResolutionUnit, density ? before.density_unit + 1 : 2);
    AddShort(exif, Dir::kIfd0, kYCbCrPositioning, 1);  // centred
  }
  if (!before.had_exif_directory && HasExifDirectory(*exif)) {
    // The version is four ASCII digits without a closing NUL, the form RaiseExifVersionForOffsets
    // expects when it compares them.
    AddBytes(exif, Dir::kExif, kExifVersion, Exiv2::undefined, {'0', '2', '3', '2'});
    AddBytes(exif, Dir::kExif, kFlashpixVersion, Exiv2::undefined, {'0', '1', '0', '0'});
    // Nothing says which colour space the pixels are in.
    AddShort(exif, Dir::kExif, kColorSpace, 0xFFFF);
    if (jpeg) {
      AddBytes(exif, Dir::kExif, kComponentsConfiguration, Exiv2::undefined, {1, 2, 3, 0});
      // A size of 0 means unknown, so the dimensions are added as a pair or not at all.
      if (before.pixel_width != 0 && before.pixel_height != 0) {
        AddLong(exif, Dir::kExif, kPixelXDimension, before.pixel_width);
        AddLong(exif, Dir::kExif, kPixelYDimension, before.pixel_height);
      }
    }
  }
  if (!before.had_gps_directory && HasGpsDirectory(*exif)) {
    AddBytes(exif, Dir::kGps, kGpsVersionId, Exiv2::unsignedByte, {2, 3, 0, 0});
    // The store is handed a position; it measures none. As far as the file
    // can tell, the position was entered by hand. The method's text starts
    // with its eight-byte character code.
    if (!jpeg) {
      AddBytes(exif, Dir::kGps, kGpsProcessingMethod, Exiv2::undefined,
               {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'M', 'A', 'N', 'U', 'A', 'L'});
    }
  }
}

// Works before or after AddRequiredExifTags: a version added there is already 0232, and one still
// missing here is left for it to add.
void RaiseExifVersionForOffsets(const ExifEntries& before, ExifEntries* exif) {
  const bool added = std::any_of(std::begin(kOffsetTags), std::end(kOffsetTags), [&](uint16_t tag) {
    // Only a tag that is new counts. An offset tag the file already had, even with a new value,
    // does not raise the version.
    return exif->Find(Dir::kExif, tag) != nullptr && before.Find(Dir::kExif, tag) == nullptr;
  });
  if (!added) return;
  const ExifEntry* version = exif->Find(Dir::kExif, kExifVersion);
  // A missing version is not added here, and one that is not four bytes long is left as it is.
  if (version == nullptr || version->bytes.size() != 4) return;
  const std::string digits(version->bytes.begin(), version->bytes.end());
  // Text of equal length made of digits sorts like the numbers: "0230" is below "0231" and gets
  // raised, while "0300" is above it and stays.
  if (digits >= "0231") return;
  // Works on a copy, because version points into the set that Set is about to change. Type and
  // count carry over, and the four new bytes match the length checked above.
  ExifEntry raised = *version;
  raised.bytes = {'0', '2', '3', '2'};
  exif->Set(std::move(raised));
}

}  // namespace concord::store
