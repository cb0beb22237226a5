// SPDX-License-Identifier: MIT
// The place of creation in the Exif GPS directory: decimal degrees and metres
// to and from the latitude, longitude and altitude tags with their reference
// tags (degrees, minutes and seconds as three rationals, seconds to 1/10000).
#ifndef CONCORD_HOST_GPS_POSITION_H_
#define CONCORD_HOST_GPS_POSITION_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <optional>

#include "host/exiv_store.h"

namespace concord_host {

// Whether the position can be stored: finite, |latitude| <= 90,
// |longitude| <= 180, |altitude| <= 4e6 m.
bool IsStorablePosition(const GpsPosition& position);

// nullopt when the latitude or longitude or their references are missing or
// malformed.
std::optional<GpsPosition> ReadGpsPosition(const Exiv2::ExifData& exif);

// Writes the position, creating the directory and its version tag when
// missing; throws what exiv2 throws, leaving exif unchanged.
void WriteGpsPosition(const GpsPosition& position, Exiv2::ExifData* exif);

// Removes the position's tags and, when nothing but its version and
// processing method is left, the directory; whether anything was removed.
bool EraseGpsPosition(Exiv2::ExifData* exif);

}  // namespace concord_host

#endif  // CONCORD_HOST_GPS_POSITION_H_
