// SPDX-License-Identifier: MIT
#include "host/store/gps_position.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "host/formats/ascii_case.h"
#include "host/store/store_exif.h"

namespace concord::store {
namespace {

// Altitudes beyond this are no place on or near the earth.
constexpr double kMaxAltitudeMetres = 4.0e6;

Exiv2::URationalValue DegreesValue(double degrees) {
  const double magnitude = std::fabs(degrees);
  auto whole = static_cast<uint32_t>(magnitude);
  const double minutes_all = (magnitude - whole) * 60.0;
  auto minutes = static_cast<uint32_t>(minutes_all);
  auto seconds = static_cast<uint32_t>(std::llround((minutes_all - minutes) * 60.0 * 10000.0));
  if (seconds >= 600000) seconds -= 600000, ++minutes;
  if (minutes >= 60) minutes -= 60, ++whole;
  Exiv2::URationalValue value;
  value.value_ = {{whole, 1}, {minutes, 1}, {seconds, 10000}};
  return value;
}

std::optional<double> DegreesOf(const Exiv2::ExifData& exif, const Exiv2::ExifKey& key,
                                const Exiv2::ExifKey& ref_key, char negative) {
  const auto it = FindExifKey(exif, key);
  const auto ref = FindExifKey(exif, ref_key);
  if (it == exif.end() || ref == exif.end() || it->count() != 3) return std::nullopt;
  double degrees = 0;
  double scale = 1;
  for (long i = 0; i < 3; ++i, scale *= 60) {
    const Exiv2::Rational r = it->toRational(i);
    if (r.second == 0) return std::nullopt;
    degrees += static_cast<double>(r.first) / r.second / scale;
  }
  const std::string direction = ref->toString();
  return !direction.empty() && direction[0] == negative ? -degrees : degrees;
}

}  // namespace

bool IsStorablePosition(const GpsPosition& position) {
  return std::isfinite(position.latitude) && std::isfinite(position.longitude) &&
         std::fabs(position.latitude) <= 90 && std::fabs(position.longitude) <= 180 &&
         (!position.altitude || (std::isfinite(*position.altitude) &&
                                 std::fabs(*position.altitude) <= kMaxAltitudeMetres));
}

std::optional<GpsPosition> ReadGpsPosition(const Exiv2::ExifData& exif) {
  // Made once: a key made from its text is parsed and looked up each time.
  static const Exiv2::ExifKey kLatitude("Exif.GPSInfo.GPSLatitude");
  static const Exiv2::ExifKey kLatitudeRef("Exif.GPSInfo.GPSLatitudeRef");
  static const Exiv2::ExifKey kLongitude("Exif.GPSInfo.GPSLongitude");
  static const Exiv2::ExifKey kLongitudeRef("Exif.GPSInfo.GPSLongitudeRef");
  static const Exiv2::ExifKey kAltitude("Exif.GPSInfo.GPSAltitude");
  static const Exiv2::ExifKey kAltitudeRef("Exif.GPSInfo.GPSAltitudeRef");
  const auto latitude = DegreesOf(exif, kLatitude, kLatitudeRef, 'S');
  const auto longitude = DegreesOf(exif, kLongitude, kLongitudeRef, 'W');
  if (!latitude || !longitude) return std::nullopt;
  GpsPosition position;
  position.latitude = *latitude;
  position.longitude = *longitude;
  const auto altitude = FindExifKey(exif, kAltitude);
  if (altitude != exif.end() && altitude->count() == 1) {
    const Exiv2::Rational r = altitude->toRational(0);
    if (r.second != 0) {
      double metres = static_cast<double>(r.first) / r.second;
      const auto ref = FindExifKey(exif, kAltitudeRef);
      if (ref != exif.end() && ref->count() >= 1 && ref->toLong(0) == 1) metres = -metres;
      position.altitude = metres;
    }
  }
  return position;
}

void WriteGpsPosition(const GpsPosition& position, Exiv2::ExifData* target) {
  Exiv2::ExifData exif = *target;
  if (exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID")) == exif.end()) {
    const uint8_t version[] = {2, 3, 0, 0};
    Exiv2::DataValue value(Exiv2::unsignedByte);
    value.read(version, 4);
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), &value);
  }
  exif["Exif.GPSInfo.GPSLatitudeRef"] = position.latitude < 0 ? "S" : "N";
  const Exiv2::URationalValue latitude = DegreesValue(position.latitude);
  exif["Exif.GPSInfo.GPSLatitude"].setValue(&latitude);
  exif["Exif.GPSInfo.GPSLongitudeRef"] = position.longitude < 0 ? "W" : "E";
  const Exiv2::URationalValue longitude = DegreesValue(position.longitude);
  exif["Exif.GPSInfo.GPSLongitude"].setValue(&longitude);
  EraseExifKey(&exif, "Exif.GPSInfo.GPSAltitudeRef");
  EraseExifKey(&exif, "Exif.GPSInfo.GPSAltitude");
  if (position.altitude) {
    const uint8_t below = *position.altitude < 0 ? 1 : 0;
    Exiv2::DataValue ref(Exiv2::unsignedByte);
    ref.read(&below, 1);
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"), &ref);
    Exiv2::URationalValue metres;
    metres.value_.emplace_back(
        static_cast<uint32_t>(std::llround(std::fabs(*position.altitude) * 1000.0)), 1000);
    exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"), &metres);
  }
  *target = std::move(exif);
}

bool EraseGpsPosition(Exiv2::ExifData* exif) {
  bool erased = false;
  for (const char* key :
       {"Exif.GPSInfo.GPSLatitudeRef", "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLongitudeRef",
        "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSAltitudeRef", "Exif.GPSInfo.GPSAltitude"}) {
    erased = EraseExifKey(exif, key) || erased;
  }
  if (!erased) return false;
  // A directory left with nothing but its version and the method that found
  // the position goes too: both speak of a position that is gone.
  const bool emptied = std::all_of(exif->begin(), exif->end(), [](const Exiv2::Exifdatum& d) {
    return d.groupName() != "GPSInfo" || d.tagName() == "GPSVersionID" ||
           d.tagName() == "GPSProcessingMethod";
  });
  if (emptied) {
    EraseExifKey(exif, "Exif.GPSInfo.GPSVersionID");
    EraseExifKey(exif, "Exif.GPSInfo.GPSProcessingMethod");
  }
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
  long micro_minutes = std::lround((magnitude - static_cast<double>(whole)) * 60e6);
  if (micro_minutes >= 60000000) {
    ++whole;
    micro_minutes -= 60000000;
  }
  std::string fraction = std::to_string(micro_minutes % 1000000);
  fraction.insert(0, 6 - fraction.size(), '0');
  return std::to_string(whole) + "," + std::to_string(micro_minutes / 1000000) + "." + fraction +
         hemisphere;
}

// Sets an existing item to text, or adds it; whether anything changed.
bool SetXmpText(Exiv2::XmpData* xmp, const char* key, const std::string& text) {
  const auto it = xmp->findKey(Exiv2::XmpKey(key));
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
bool CopyGpsToXmp(const Exiv2::ExifData& exif, Exiv2::XmpData* xmp) {
  const std::optional<GpsPosition> position = ReadGpsPosition(exif);
  if (!position) return EraseXmpGpsPosition(xmp);
  bool changed = SetXmpText(xmp, kXmpLatitude, XmpCoordinate(position->latitude, 'N', 'S'));
  changed = SetXmpText(xmp, kXmpLongitude, XmpCoordinate(position->longitude, 'E', 'W')) || changed;
  // The altitude as Exif holds it: the same rational, the same reference.
  const auto altitude = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitude"));
  const auto ref = exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSAltitudeRef"));
  if (position->altitude && altitude != exif.end()) {
    const Exiv2::Rational metres = altitude->toRational(0);
    changed = SetXmpText(xmp, kXmpAltitude,
                         std::to_string(metres.first) + "/" + std::to_string(metres.second)) ||
              changed;
    const long below = ref != exif.end() && ref->count() > 0 ? ref->toLong(0) : 0;
    changed = SetXmpText(xmp, kXmpAltitudeRef, below == 1 ? "1" : "0") || changed;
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
  const char hemisphere = formats::AsciiUpper(text.back());
  if (hemisphere != positive && hemisphere != negative) return std::nullopt;
  const std::string body = text.substr(0, text.size() - 1);
  double parts[3] = {0, 0, 0};
  size_t count = 0;
  size_t start = 0;
  while (start <= body.size()) {
    const size_t comma = std::min(body.find(',', start), body.size());
    if (count == 3) return std::nullopt;
    const std::string part = body.substr(start, comma - start);
    if (part.empty() || part.find_first_not_of("0123456789.") != std::string::npos ||
        std::count(part.begin(), part.end(), '.') > 1 || part == ".")
      return std::nullopt;
    parts[count++] = std::strtod(part.c_str(), nullptr);
    start = comma + 1;
  }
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

bool FollowXmpGpsCopy(const Exiv2::ExifData& exif, Exiv2::XmpData* xmp) {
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
    double metres = std::strtod(altitude->c_str(), &end);
    bool parsed = end != altitude->c_str();
    if (slash != std::string::npos) {
      const double denominator = std::strtod(altitude->c_str() + slash + 1, &end);
      parsed = parsed && *end == '\0' && denominator != 0;
      if (parsed) metres /= denominator;
    } else {
      parsed = parsed && *end == '\0';
    }
    if (parsed && std::isfinite(metres)) {
      if (XmpText(xmp, kXmpAltitudeRef).value_or("0") == "1") metres = -metres;
      position.altitude = metres;
    }
  }
  if (!IsStorablePosition(position)) return std::nullopt;
  return position;
}

bool WriteXmpGpsPosition(const GpsPosition& position, Exiv2::XmpData* xmp) {
  // Through the Exif form, so that both are rounded alike.
  Exiv2::ExifData exif;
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
