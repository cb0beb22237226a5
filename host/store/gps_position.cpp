// SPDX-License-Identifier: MIT
#include "host/store/gps_position.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/formats/ascii_case.h"

namespace concord::store {
namespace {

using Dir = TiffDirectoryId;

// The GPS directory's tags of the position.
constexpr uint16_t kVersionId = 0x0000;
// The coordinates are stored without a sign; this letter, N or S, carries it, and kLongitudeRef
// does the same with E or W.
constexpr uint16_t kLatitudeRef = 0x0001;
constexpr uint16_t kLatitude = 0x0002;
constexpr uint16_t kLongitudeRef = 0x0003;
constexpr uint16_t kLongitude = 0x0004;
// A byte, not a letter: 1 means below sea level, and the altitude itself has no sign.
constexpr uint16_t kAltitudeRef = 0x0005;
constexpr uint16_t kAltitude = 0x0006;
// Not part of the position and not written here; EraseGpsPosition needs it to tell whether a
// directory is worth keeping.
constexpr uint16_t kProcessingMethod = 0x001B;

// Altitudes beyond this are no place on or near the earth.
constexpr double kMaxAltitudeMetres = 4.0e6;

// Drops the sign, which the caller stores in the reference tag. The magnitude must be finite and
// small enough for the casts, as IsStorablePosition ensures. 12.5 becomes 12/1, 30/1, 0/10000.
Exiv2::URationalValue DegreesValue(double degrees) {
  const double magnitude = std::fabs(degrees);
  auto whole = static_cast<uint32_t>(magnitude);
  const double minutes_all = (magnitude - whole) * 60.0;
  auto minutes = static_cast<uint32_t>(minutes_all);
  auto seconds = static_cast<uint32_t>(std::llround((minutes_all - minutes) * 60.0 * 10000.0));
  // Rounding can fill up a whole minute, and that a whole degree. 11.99999999 gives 11 degrees, 59
  // minutes and 599999.64 ten-thousandths, rounded to 600000; the two carries turn this into 12,
  // 0, 0 instead of 60 seconds.
  if (seconds >= 600000) seconds -= 600000, ++minutes;
  if (minutes >= 60) minutes -= 60, ++whole;
  Exiv2::URationalValue value;
  value.value_ = {{whole, 1}, {minutes, 1}, {seconds, 10000}};
  return value;
}

std::optional<double> DegreesOf(const ExifEntries& exif, uint16_t tag, uint16_t ref_tag,
                                char negative) {
  const std::unique_ptr<Exiv2::Value> value = exif.ValueOf(Dir::kGps, tag);
  const ExifEntry* ref = exif.Find(Dir::kGps, ref_tag);
  // A value without its reference is no position, as its sign would be unknown.
  if (value == nullptr || ref == nullptr || value->count() != 3) return std::nullopt;
  double degrees = 0;
  double scale = 1;
  // scale runs 1, 60, 3600, so 12/1, 30/1, 18/1 add up to 12 + 0.5 + 0.005 = 12.505.
  for (long i = 0; i < 3; ++i, scale *= 60) {
    const Exiv2::Rational r = value->toRational(i);
    // A zero denominator spoils the whole coordinate, rather than counting as 0 degrees.
    if (r.second == 0) return std::nullopt;
    degrees += static_cast<double>(r.first) / r.second / scale;
  }
  const std::string direction = ref->Text();
  // Only the first character is compared, and case matters. The magnitude is left positive for
  // other text.
  return !direction.empty() && direction[0] == negative ? -degrees : degrees;
}

void SetText(ExifEntries* exif, uint16_t tag, const char* text) {
  Exiv2::AsciiValue value;
  value.read(text);  // with its terminating NUL
  exif->SetValue(Dir::kGps, tag, value);
}

}  // namespace

bool IsStorablePosition(const GpsPosition& position) {
  // These limits also keep the casts in DegreesValue and WriteGpsPosition within 32 bits. A
  // missing altitude is fine.
  return std::isfinite(position.latitude) && std::isfinite(position.longitude) &&
         std::fabs(position.latitude) <= 90 && std::fabs(position.longitude) <= 180 &&
         (!position.altitude || (std::isfinite(*position.altitude) &&
                                 std::fabs(*position.altitude) <= kMaxAltitudeMetres));
}

std::optional<GpsPosition> ReadGpsPosition(const ExifEntries& exif) {
  const auto latitude = DegreesOf(exif, kLatitude, kLatitudeRef, 'S');
  const auto longitude = DegreesOf(exif, kLongitude, kLongitudeRef, 'W');
  if (!latitude || !longitude) return std::nullopt;
  GpsPosition position;
  position.latitude = *latitude;
  position.longitude = *longitude;
  const std::unique_ptr<Exiv2::Value> altitude = exif.ValueOf(Dir::kGps, kAltitude);
  if (altitude != nullptr && altitude->count() == 1) {
    const Exiv2::Rational r = altitude->toRational(0);
    // An unusable altitude is left out, and the latitude and longitude still count.
    if (r.second != 0) {
      double metres = static_cast<double>(r.first) / r.second;
      const ExifEntry* ref = exif.Find(Dir::kGps, kAltitudeRef);
      const std::vector<int64_t> below =
          ref ? ref->Integers(exif.BigEndian()) : std::vector<int64_t>();
      // Without a reference the altitude is taken as above sea level.
      if (!below.empty() && below.front() == 1) metres = -metres;
      position.altitude = metres;
    }
  }
  return position;
}

void WriteGpsPosition(const GpsPosition& position, ExifEntries* target) {
  // All changes go to a copy that replaces the target at the very end, so an exception on the way
  // leaves the target as it was.
  ExifEntries exif = *target;
  // An existing version tag is kept as it is; a new directory is given 2.3.0.0.
  if (exif.Find(Dir::kGps, kVersionId) == nullptr) {
    const uint8_t version[] = {2, 3, 0, 0};
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(version, 4);
    exif.SetValue(Dir::kGps, kVersionId, value);
  }
  SetText(&exif, kLatitudeRef, position.latitude < 0 ? "S" : "N");
  exif.SetValue(Dir::kGps, kLatitude, DegreesValue(position.latitude));
  SetText(&exif, kLongitudeRef, position.longitude < 0 ? "W" : "E");
  exif.SetValue(Dir::kGps, kLongitude, DegreesValue(position.longitude));
  // The old altitude goes first, so a position without one does not keep the height of the
  // previous place.
  exif.Erase(Dir::kGps, kAltitudeRef);
  exif.Erase(Dir::kGps, kAltitude);
  if (position.altitude) {
    const uint8_t below = *position.altitude < 0 ? 1 : 0;
    Exiv2::DataValue ref(Exiv2::unsignedByte);
    ref.read(&below, 1);
    exif.SetValue(Dir::kGps, kAltitudeRef, ref);
    Exiv2::URationalValue metres;
    // Millimetres over 1000: -12.5 m is stored as 12500/1000 with reference 1. The largest
    // altitude IsStorablePosition allows, 4e6 m, gives 4000000000, which still fits in 32 bits.
    metres.value_.emplace_back(
        static_cast<uint32_t>(std::llround(std::fabs(*position.altitude) * 1000.0)), 1000);
    exif.SetValue(Dir::kGps, kAltitude, metres);
  }
  *target = std::move(exif);
}

bool EraseGpsPosition(ExifEntries* exif) {
  bool erased = false;
  for (const uint16_t tag :
       {kLatitudeRef, kLatitude, kLongitudeRef, kLongitude, kAltitudeRef, kAltitude}) {
    // Erase stands on the left of || so that it runs for the remaining tags too once one has been
    // erased. The same order is used for the flags in the XMP functions below.
    erased = exif->Erase(Dir::kGps, tag) || erased;
  }
  // Nothing was there, so a directory holding just a version or a method is left alone.
  if (!erased) return false;
  // A directory left with nothing but its version and the method that found
  // the position goes too: both speak of a position that is gone.
  const bool emptied = std::all_of(exif->begin(), exif->end(), [](const ExifEntry& entry) {
    // Entries of other directories do not count against removal; another GPS tag, such as a time
    // stamp, keeps the directory.
    return entry.directory != Dir::kGps || entry.tag == kVersionId ||
           entry.tag == kProcessingMethod;
  });
  if (emptied) exif->EraseDirectory(Dir::kGps);
  return true;
}

namespace {

constexpr const char* kXmpLatitude = "Xmp.exif.GPSLatitude";
constexpr const char* kXmpLongitude = "Xmp.exif.GPSLongitude";
constexpr const char* kXmpAltitude = "Xmp.exif.GPSAltitude";
constexpr const char* kXmpAltitudeRef = "Xmp.exif.GPSAltitudeRef";

// The XMP form of a coordinate, "DDD,MM.mmmmmmk": whole degrees, then
// minutes to a millionth (a few millimetres), then the hemisphere.
std::string XmpCoordinate(double degrees, char positive, char negative) {
  const char hemisphere = degrees < 0 ? negative : positive;
  double magnitude = std::fabs(degrees);
  long whole = static_cast<long>(magnitude);
  // In millionths of a minute, as an integer, so that rounding happens once, before the digits are
  // split.
  long micro_minutes = std::lround((magnitude - static_cast<double>(whole)) * 60e6);
  // Rounding may reach 60 full minutes, which are carried into the degrees so that "59.9999999"
  // does not come out as minute 60.
  if (micro_minutes >= 60000000) {
    ++whole;
    micro_minutes -= 60000000;
  }
  std::string fraction = std::to_string(micro_minutes % 1000000);
  // Pads with leading zeros. 3.05 minutes are 3050000 millionths with the remainder 50000;
  // unpadded that would read "3.50000" instead of "3.050000".
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(whole) + "," + std::to_string(micro_minutes / 1000000) + "." + fraction +
         hemisphere;
}

// Sets an existing item to text, or adds it; whether anything changed.
bool SetXmpText(Exiv2::XmpData* xmp, const char* key, const std::string& text) {
  const auto it = xmp->findKey(Exiv2::XmpKey(key));
  // Equal text is left untouched, which is what lets callers report truthfully whether the XMP
  // changed.
  if (it != xmp->end() && it->toString() == text) return false;
  Exiv2::XmpTextValue value(text);
  if (it != xmp->end()) {
    it->setValue(&value);
  } else {
    xmp->add(Exiv2::XmpKey(key), &value);
  }
  return true;
}

bool EraseXmpItem(Exiv2::XmpData* xmp, const char* key) {
  const auto it = xmp->findKey(Exiv2::XmpKey(key));
  if (it == xmp->end()) return false;
  xmp->erase(it);
  return true;
}

}  // namespace

namespace {

// Writes the XMP copy of the Exif position, or erases it when Exif has none;
// whether anything changed.
bool CopyGpsToXmp(const ExifEntries& exif, Exiv2::XmpData* xmp) {
  const std::optional<GpsPosition> position = ReadGpsPosition(exif);
  // Without a readable Exif position the copy goes too, altitude included.
  if (!position) return EraseXmpGpsPosition(xmp);
  bool changed = SetXmpText(xmp, kXmpLatitude, XmpCoordinate(position->latitude, 'N', 'S'));
  changed = SetXmpText(xmp, kXmpLongitude, XmpCoordinate(position->longitude, 'E', 'W')) || changed;
  // The altitude as Exif holds it: the same rational, the same reference.
  const std::unique_ptr<Exiv2::Value> altitude = exif.ValueOf(Dir::kGps, kAltitude);
  const ExifEntry* ref = exif.Find(Dir::kGps, kAltitudeRef);
  // ReadGpsPosition sets the altitude only for one rational with a nonzero denominator, so
  // toRational(0) is sound here and no "n/0" is written.
  if (position->altitude && altitude != nullptr) {
    const Exiv2::Rational metres = altitude->toRational(0);
    changed = SetXmpText(xmp, kXmpAltitude,
                         std::to_string(metres.first) + "/" + std::to_string(metres.second)) ||
              changed;
    const std::vector<int64_t> below =
        ref ? ref->Integers(exif.BigEndian()) : std::vector<int64_t>();
    // Always written beside an altitude, as "0" when Exif has no reference, so an old "1" cannot
    // turn the new value negative.
    changed = SetXmpText(xmp, kXmpAltitudeRef, !below.empty() && below.front() == 1 ? "1" : "0") ||
              changed;
  } else {
    changed = EraseXmpItem(xmp, kXmpAltitude) || changed;
    changed = EraseXmpItem(xmp, kXmpAltitudeRef) || changed;
  }
  return changed;
}

// "DDD,MM,SSk" or "DDD,MM.mmmk" in degrees, with k the hemisphere: the
// positive one, or the negative one that turns the sign.
std::optional<double> ParseXmpCoordinate(const std::string& text, char positive, char negative) {
  if (text.size() < 4) return std::nullopt;
  // A small letter is accepted as well.
  const char hemisphere = formats::AsciiUpper(text.back());
  if (hemisphere != positive && hemisphere != negative) return std::nullopt;
  const std::string body = text.substr(0, text.size() - 1);
  double parts[3] = {0, 0, 0};
  size_t count = 0;
  size_t start = 0;
  // The <= makes a trailing comma yield one more, empty part, which is then refused: "12,30,N" is
  // malformed. Without one, start ends at size + 1 and the loop stops.
  while (start <= body.size()) {
    const size_t comma = std::min(body.find(',', start), body.size());
    // A fourth part has no place in the array.
    if (count == 3) return std::nullopt;
    const std::string part = body.substr(start, comma - start);
    // Digits and one point only, checked before strtod, which would also take signs, exponents,
    // "inf" and "nan".
    if (part.empty() || part.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(part.begin(), part.end(), '.') > 1 || part == ".")
      return std::nullopt;
    parts[count++] = std::strtod(part.c_str(), nullptr);
    start = comma + 1;
  }
  // Degrees alone are not enough. "12,30,18N" gives 12.505 and so does "12,30.3N". How large the
  // degrees may be is left to IsStorablePosition in ReadXmpGpsPosition.
  if (count < 2 || parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
  const double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
  return hemisphere == negative ? -degrees : degrees;
}

std::optional<std::string> XmpText(const Exiv2::XmpData& xmp, const char* key) {
  const auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end()) return std::nullopt;
  return it->toString();
}

}  // namespace

bool FollowXmpGpsCopy(const ExifEntries& exif, Exiv2::XmpData* xmp) {
  // One of the two is enough to count as a copy, and both are then written. An altitude alone is
  // not, and stays as it is.
  if (xmp->findKey(Exiv2::XmpKey(kXmpLatitude)) == xmp->end() &&
      xmp->findKey(Exiv2::XmpKey(kXmpLongitude)) == xmp->end())
    return false;
  return CopyGpsToXmp(exif, xmp);
}

std::optional<GpsPosition> ReadXmpGpsPosition(const Exiv2::XmpData& xmp) {
  const std::optional<std::string> latitude_text = XmpText(xmp, kXmpLatitude);
  const std::optional<std::string> longitude_text = XmpText(xmp, kXmpLongitude);
  if (!latitude_text || !longitude_text) return std::nullopt;
  const std::optional<double> latitude = ParseXmpCoordinate(*latitude_text, 'N', 'S');
  const std::optional<double> longitude = ParseXmpCoordinate(*longitude_text, 'E', 'W');
  if (!latitude || !longitude) return std::nullopt;
  GpsPosition position;
  position.latitude = *latitude;
  position.longitude = *longitude;
  if (const std::optional<std::string> altitude = XmpText(xmp, kXmpAltitude)) {
    // A rational "n/d", or a plain number of metres.
    const size_t slash = altitude->find('/');
    char* end = nullptr;
    // For "12500/1000" this stops at the slash with 12500, and the denominator read below makes it
    // 12.5 m. For a plain number it must reach the end of the text.
    double metres = std::strtod(altitude->c_str(), &end);
    bool parsed = end != altitude->c_str();
    if (slash != std::string::npos) {
      const double denominator = std::strtod(altitude->c_str() + slash + 1, &end);
      parsed = parsed && *end == '\0' && denominator != 0;
      if (parsed) metres /= denominator;
    } else {
      parsed = parsed && *end == '\0';
    }
    // An altitude that cannot be parsed is dropped and the position kept.
    if (parsed && std::isfinite(metres)) {
      if (XmpText(xmp, kXmpAltitudeRef).value_or("0") == "1") metres = -metres;
      position.altitude = metres;
    }
  }
  // Checks the degrees, which the parser does not limit. An altitude that parses but is out of
  // range makes the whole position fail here.
  if (!IsStorablePosition(position)) return std::nullopt;
  return position;
}

bool WriteXmpGpsPosition(const GpsPosition& position, Exiv2::XmpData* xmp) {
  // Through the Exif form, so that both are rounded alike.
  ExifEntries exif;
  // The temporary entries carry seconds to 1/10000 and metres to 1/1000, so XMP gets the value a
  // reader of the Exif form would get.
  WriteGpsPosition(position, &exif);
  return CopyGpsToXmp(exif, xmp);
}

bool EraseXmpGpsPosition(Exiv2::XmpData* xmp) {
  bool changed = false;
  for (const char* key : {kXmpLatitude, kXmpLongitude, kXmpAltitude, kXmpAltitudeRef})
    changed = EraseXmpItem(xmp, key) || changed;
  return changed;
}

}  // namespace concord::store
