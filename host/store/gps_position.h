// SPDX-License-Identifier: MIT
// The place of creation in the Exif GPS directory: decimal degrees and metres
// to and from the latitude, longitude and altitude tags with their reference
// tags (degrees, minutes and seconds as three rationals, seconds to 1/10000).
#ifndef CONCORD_HOST_GPS_POSITION_H_
#define CONCORD_HOST_GPS_POSITION_H_

#include <cstdint>
#include <exiv2/exiv2.hpp>
#include <optional>

#include "host/store/exif_entries.h"
#include "host/store/exiv_store.h"

namespace concord::store {

// Whether the position can be stored: finite, |latitude| <= 90,
// |longitude| <= 180, |altitude| <= 4e6 m.
bool IsStorablePosition(const GpsPosition& position);

// nullopt when the latitude or longitude or their references are missing or
// malformed.
std::optional<GpsPosition> ReadGpsPosition(const ExifEntries& exif);

// Writes the position, creating the directory and its version tag when
// missing; throws what exiv2 throws, leaving exif unchanged.
void WriteGpsPosition(const GpsPosition& position, ExifEntries* exif);

// Removes the position's tags and, when nothing but its version and
// processing method is left, the directory; whether anything was removed.
bool EraseGpsPosition(ExifEntries* exif);

// Brings the copy of the position editors keep in the file's XMP
// (exif:GPSLatitude, exif:GPSLongitude and the altitude with its
// reference) into step with the Exif directory after a change of it: each
// copy follows the Exif value, or goes with it. A file without such a copy
// gets none. Whether the XMP data changed; throws what exiv2 throws.
bool FollowXmpGpsCopy(const ExifEntries& exif, Exiv2::XmpData* xmp);

// The position as XMP holds it on its own (a sidecar's): nullopt when the
// latitude or longitude is missing or malformed, or the position is none
// that can be stored.
std::optional<GpsPosition> ReadXmpGpsPosition(const Exiv2::XmpData& xmp);
// Writes the position into XMP, rounded as in Exif; whether anything
// changed. Throws what exiv2 throws.
bool WriteXmpGpsPosition(const GpsPosition& position, Exiv2::XmpData* xmp);
// Erases the position from XMP; whether anything was there.
bool EraseXmpGpsPosition(Exiv2::XmpData* xmp);

}  // namespace concord::store

#endif  // CONCORD_HOST_GPS_POSITION_H_
