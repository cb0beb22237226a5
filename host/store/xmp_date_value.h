// SPDX-License-Identifier: MIT
// XMP date values ("2024-06-12T09:30:15+02:00", a time alone "12:30:00Z")
// taken apart and put together the way XMP readers do when they repair a
// packet: out-of-range hours, minutes and seconds are brought into range
// rather than refused, and a value is written back in its
// shortest form (no seconds when they are zero, "Z" for UTC). A month or
// day out of range makes the text no date.
#ifndef CONCORD_HOST_STORE_XMP_DATE_VALUE_H_
#define CONCORD_HOST_STORE_XMP_DATE_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace concord::store {

struct XmpDateTime {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
  int32_t nanosecond = 0;
  int32_t tz_sign = 0;  // 0 for UTC, 1 east of it, -1 west
  int32_t tz_hour = 0;
  int32_t tz_minute = 0;
};

// False for text that is no date or time.
bool ParseXmpDateTime(std::string_view text, XmpDateTime* date);

std::string FormatXmpDateTime(const XmpDateTime& date);

}  // namespace concord::store

#endif  // CONCORD_HOST_STORE_XMP_DATE_VALUE_H_
