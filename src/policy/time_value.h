// SPDX-License-Identifier: MIT
// The one internal date-time value and its calendar fields. The calendar is
// the proleptic Gregorian one, computed here in closed form so that no
// conversion depends on the process's time zone or loops per day.
#ifndef CONCORD_POLICY_TIME_VALUE_H_
#define CONCORD_POLICY_TIME_VALUE_H_

#include <cstdint>

namespace ConcordNs {

// The clock time as written, with the zone it was written in. The UTC instant
// is seconds - zone. A text that names no zone (an Exif date, an ISO date
// without designator, an IPTC date alone) gives a zoneless value: its clock
// is kept as it is in every form, and only where an instant is needed (a
// comparison, a re-expression in another zone) does it count as UTC.
struct TimeValue {
  int64_t seconds = 0;       // from 1970-01-01 00:00:00, no zone applied
  int32_t milliseconds = 0;  // 0 to 999
  int32_t zone = 0;          // offset from UTC in seconds, east positive; 0 when zoneless
  bool zoneless = false;     // the value names no zone

  friend bool operator==(const TimeValue&, const TimeValue&) = default;
};

// Calendar fields in the classic broken-down order. weekday, year_day and
// daylight are carried for layout only: nothing fills or reads them.
struct BrokenDownTime {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 0;    // day of month, 1 to 31
  int32_t month = 0;  // month minus 1
  int32_t year = 0;   // year minus 1900
  int32_t weekday = 0;
  int32_t year_day = 0;
  int32_t daylight = 0;
  int32_t milliseconds = 0;
  int32_t zone = 0;       // seconds east of UTC
  bool zoneless = false;  // no zone is written (XMP) or +0000 (IPTC)

  friend bool operator==(const BrokenDownTime&, const BrokenDownTime&) = default;
};

inline constexpr int32_t kFirstYear = 1601;
inline constexpr int32_t kLastYear = 30827;

bool IsLeapYear(int64_t year) noexcept;
// Days in a month (1 to 12) of a year; 0 for a month outside 1 to 12.
int32_t DaysInMonth(int64_t year, int32_t month) noexcept;

// Days from 1970-01-01 to the given civil date (negative before it). Valid
// for any date whose year fits in 32 bits; the date is not checked.
int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) noexcept;

// Fails (returns false, out untouched) unless the fields name an existing
// date and time from 1601-01-01 to 30827-12-31 with milliseconds 0 to 999.
// Milliseconds, zone and the zoneless flag are copied.
bool FieldsToTimeValue(const BrokenDownTime& fields, TimeValue& out) noexcept;

// The inverse of FieldsToTimeValue for the seconds and milliseconds;
// milliseconds outside 0 to 999 carry into the seconds first. The zone of
// out is 0. Fails (out untouched) when the date lies outside 1601 to 30827.
bool TimeValueToFields(int64_t seconds, int32_t milliseconds, BrokenDownTime& out) noexcept;
// The same, with the value's zone and zoneless flag copied.
bool TimeValueToFields(const TimeValue& value, BrokenDownTime& out) noexcept;

// Adds b's seconds and milliseconds to a, carrying whole seconds out of the
// milliseconds; a keeps its zone (or its having none). Saturates instead of
// overflowing.
void AddTime(TimeValue& a, const TimeValue& b) noexcept;

// The same instant written in another zone: seconds + zone - old zone. A
// zoneless value counts as UTC; the result has the zone.
TimeValue InZone(const TimeValue& value, int32_t zone) noexcept;

// A zone truncated toward zero to whole minutes.
constexpr int32_t WholeMinutes(int32_t zone) noexcept { return zone / 60 * 60; }

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_TIME_VALUE_H_
