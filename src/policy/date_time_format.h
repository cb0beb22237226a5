// SPDX-License-Identifier: MIT
// Writing calendar fields in the text forms of the three metadata forms.
// Numbers are written with their own digits, independent of any locale.
#ifndef CONCORD_POLICY_DATE_TIME_FORMAT_H_
#define CONCORD_POLICY_DATE_TIME_FORMAT_H_

#include <cstdint>
#include <string>

#include "policy/time_value.h"

namespace ConcordNs {

// 2010:01:31 08:15:30 (no zone, no fraction).
std::u16string FormatExifDate(const BrokenDownTime& fields);
// 20100131.
std::u16string FormatIptcDate(const BrokenDownTime& fields);
// 101530+0100; a zone of 0, and a zoneless value, give +0000 (the time
// dataset always has a zone). Seconds of the zone beyond whole minutes are
// not written.
std::u16string FormatIptcTime(const BrokenDownTime& fields);
// 2010-01-31T10:15:30.500+02:00; the fraction only when the milliseconds
// are not 0, "Z" for a zone of 0, no designator for a zoneless value.
std::u16string FormatXmpDate(const BrokenDownTime& fields);

// The text of an Exif offset tag: +02:00, -05:30, +00:00. Seconds beyond
// whole minutes are not written.
std::u16string FormatExifOffset(int32_t zone);

// The milliseconds as the three digits of a decimal fraction: 5 gives "005",
// 50 "050", 0 "000". Values outside 0 to 999 are clamped.
std::u16string FormatSubSeconds(int32_t milliseconds);

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_DATE_TIME_FORMAT_H_
