// SPDX-License-Identifier: MIT
#include "host/store/exif_required_tags.h"

#include <algorithm>
#include <string>
#include <vector>

namespace concord::store {
namespace {

void AddIfMissing(Exiv2::ExifData* exif, const char* key, const Exiv2::Value& value) {
  const Exiv2::ExifKey exif_key(key);
  if (exif->findKey(exif_key) == exif->end()) exif->add(exif_key, &value);
}

void AddShort(Exiv2::ExifData* exif, const char* key, uint16_t number) {
  Exiv2::UShortValue value;
  value.value_.push_back(number);
  AddIfMissing(exif, key, value);
}

void AddLong(Exiv2::ExifData* exif, const char* key, uint32_t number) {
  Exiv2::ULongValue value;
  value.value_.push_back(number);
  AddIfMissing(exif, key, value);
}

void AddRational(Exiv2::ExifData* exif, const char* key, uint32_t number) {
  Exiv2::URationalValue value;
  value.value_.push_back({number, 1});
  AddIfMissing(exif, key, value);
}

void AddUndefined(Exiv2::ExifData* exif, const char* key, std::vector<uint8_t> bytes) {
  Exiv2::DataValue value(Exiv2::undefined);
  value.read(bytes.data(), static_cast<long>(bytes.size()));
  AddIfMissing(exif, key, value);
}

}  // namespace

bool HasExifDirectory(const Exiv2::ExifData& exif) {
  return std::any_of(exif.begin(), exif.end(),
                     [](const Exiv2::Exifdatum& d) { return d.groupName() == "Photo"; });
}

bool HasGpsDirectory(const Exiv2::ExifData& exif) {
  return std::any_of(exif.begin(), exif.end(),
                     [](const Exiv2::Exifdatum& d) { return d.groupName() == "GPSInfo"; });
}

void AddRequiredExifTags(const ExifCreation& before, Exiv2::ExifData* exif) {
  const bool jpeg = before.jpeg;
  if (jpeg && !before.had_exif && !exif->empty()) {
    // The JFIF density is the file's own statement of its resolution;
    // without one, 72 dots per inch is what readers assume anyway.
    const bool density = before.density_x && before.density_y && *before.density_x != 0 &&
                         *before.density_y != 0 &&
                         (before.density_unit == 1 || before.density_unit == 2);
    AddRational(exif, "Exif.Image.XResolution", density ? *before.density_x : 72);
    AddRational(exif, "Exif.Image.YResolution", density ? *before.density_y : 72);
    AddShort(exif, "Exif.Image.ResolutionUnit", density ? before.density_unit + 1 : 2);
    AddShort(exif, "Exif.Image.YCbCrPositioning", 1);  // centred
  }
  if (!before.had_exif_directory && HasExifDirectory(*exif)) {
    AddUndefined(exif, "Exif.Photo.ExifVersion", {'0', '2', '3', '2'});
    AddUndefined(exif, "Exif.Photo.FlashpixVersion", {'0', '1', '0', '0'});
    // Nothing says which colour space the pixels are in.
    AddShort(exif, "Exif.Photo.ColorSpace", 0xFFFF);
    if (jpeg) {
      AddUndefined(exif, "Exif.Photo.ComponentsConfiguration", {1, 2, 3, 0});
      if (before.pixel_width != 0 && before.pixel_height != 0) {
        AddLong(exif, "Exif.Photo.PixelXDimension", before.pixel_width);
        AddLong(exif, "Exif.Photo.PixelYDimension", before.pixel_height);
      }
    }
  }
  if (!before.had_gps_directory && HasGpsDirectory(*exif)) {
    Exiv2::DataValue version(Exiv2::unsignedByte);
    const uint8_t two_three[] = {2, 3, 0, 0};
    version.read(two_three, sizeof two_three);
    AddIfMissing(exif, "Exif.GPSInfo.GPSVersionID", version);
    // The store is handed a position; it measures none. As far as the file
    // can tell, the position was entered by hand. The method's text starts
    // with its eight-byte character code.
    if (!jpeg) {
      AddUndefined(exif, "Exif.GPSInfo.GPSProcessingMethod",
                   {'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'M', 'A', 'N', 'U', 'A', 'L'});
    }
  }
}

void RaiseExifVersionForOffsets(const Exiv2::ExifData& before, Exiv2::ExifData* exif) {
  static const char* const kOffsets[] = {"Exif.Photo.OffsetTime", "Exif.Photo.OffsetTimeOriginal",
                                         "Exif.Photo.OffsetTimeDigitized"};
  const bool added = std::any_of(std::begin(kOffsets), std::end(kOffsets), [&](const char* key) {
    return exif->findKey(Exiv2::ExifKey(key)) != exif->end() &&
           before.findKey(Exiv2::ExifKey(key)) == before.end();
  });
  if (!added) return;
  const auto version = exif->findKey(Exiv2::ExifKey("Exif.Photo.ExifVersion"));
  if (version == exif->end() || version->size() != 4) return;
  std::string digits(4, '\0');
  version->copy(reinterpret_cast<Exiv2::byte*>(digits.data()), Exiv2::littleEndian);
  if (digits >= "0231") return;
  Exiv2::DataValue raised(Exiv2::undefined);
  raised.read(reinterpret_cast<const Exiv2::byte*>("0232"), 4);
  version->setValue(&raised);
}

}  // namespace concord::store
