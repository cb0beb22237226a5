// SPDX-License-Identifier: MIT
// Calendar arithmetic in closed form (era of 400 years, day of era), so every
// conversion costs the same whatever the distance from 1970.
#include "policy/time_value.h"

#include "runtime/checked_arithmetic.h"

namespace ConcordNs {
namespace {

using mxCOMNs::SaturatingAdd;

// Converts between calendar fields and a count of seconds from 1970, and does arithmetic on such
// counts. Both directions pass through whole days, using years that begin in March, so the leap
// day falls at the end of a year and needs no special case. Division rounds down throughout, which
// keeps dates before 1970 on the same path as later ones. Zones are carried beside the seconds and
// shift them only in InZone.
constexpr int64_t kSecondsPerDay = 86400;

// Built-in division truncates toward zero; this rounds down. For -1 / 86400 the quotient is 0 with
// remainder -1, so the result is -1, the day before the epoch.
constexpr int64_t FloorDiv(int64_t a, int64_t b) noexcept {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// For 1970-01-01, y is 1969, era 4, year_of_era 369 and day_of_year 306. That makes day_of_era
// 135080, and 4 * 146097 + 135080 - 719468 is 0.
constexpr int64_t CivilDays(int64_t year, int32_t month, int32_t day) noexcept {
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = FloorDiv(y, 400);
  const int64_t year_of_era = y - era * 400;
  const int64_t shifted_month = month > 2 ? month - 3 : month + 9;  // March is 0
  // (153 * m + 2) / 5 gives the days before each month counted from March: 0, 31, 61, 92.
  const int64_t day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The first second of the first year and the last second of the last year.
constexpr int64_t kFirstSecond = CivilDays(kFirstYear, 1, 1) * kSecondsPerDay;
constexpr int64_t kLastSecond = CivilDays(kLastYear + 1, 1, 1) * kSecondsPerDay - 1;

}  // namespace

bool IsLeapYear(int64_t year) noexcept {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int64_t year, int32_t month) noexcept {
  static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Checked first, because month - 1 indexes kDays.
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

int64_t DaysFromCivil(int64_t year, int32_t month, int32_t day) noexcept {
  return CivilDays(year, month, day);
}

bool FieldsToTimeValue(const BrokenDownTime& fields, TimeValue& out) noexcept {
  // Widened before adding, so extreme field values cannot overflow ahead of the range checks.
  const int64_t year = int64_t{fields.year} + 1900;
  const int64_t month = int64_t{fields.month} + 1;
  if (year < kFirstYear || year > kLastYear) return false;
  if (month < 1 || month > 12) return false;
  // Relies on the month check above, which also makes the narrowing cast lossless. 29 February
  // 1900 is refused, as 1900 is not a leap year.
  if (fields.day < 1 || fields.day > DaysInMonth(year, static_cast<int32_t>(month))) return false;
  if (fields.hour < 0 || fields.hour > 23) return false;
  if (fields.minute < 0 || fields.minute > 59) return false;
  // A leap second written as 60 is refused.
  if (fields.second < 0 || fields.second > 59) return false;
  if (fields.milliseconds < 0 || fields.milliseconds > 999) return false;
  out.seconds = CivilDays(year, static_cast<int32_t>(month), fields.day) * kSecondsPerDay +
                fields.hour * 3600 + fields.minute * 60 + fields.second;
  out.milliseconds = fields.milliseconds;
  out.zone = fields.zone;
  out.zoneless = fields.zoneless;
  return true;
}

bool TimeValueToFields(int64_t seconds, int32_t milliseconds, BrokenDownTime& out) noexcept {
  // Negative milliseconds borrow: -1 takes one second here and becomes 999 below. Saturation
  // leaves extreme sums outside the range tested next.
  const int64_t total = SaturatingAdd(seconds, FloorDiv(milliseconds, 1000));
  if (total < kFirstSecond || total > kLastSecond) return false;

  const int64_t days = FloorDiv(total, kSecondsPerDay);
  const int64_t second_of_day = total - days * kSecondsPerDay;

  const int64_t z = days + 719468;  // days from 0000-03-01
  const int64_t era = FloorDiv(z, 146097);
  const int64_t day_of_era = z - era * 146097;
  // Takes out the leap days before dividing by 365. On the era's last day, 146096, this is (146096
  // - 100 + 4 - 1) / 365 = 399; without the final term it would give 400.
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula of CivilDays: day_of_year 31 gives 157 / 153 = 1, April, and then
  // day 1.
  const int64_t shifted_month = (5 * day_of_year + 2) / 153;  // March is 0
  const int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
  const int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);

  BrokenDownTime fields;
  fields.second = static_cast<int32_t>(second_of_day % 60);
  fields.minute = static_cast<int32_t>(second_of_day / 60 % 60);
  fields.hour = static_cast<int32_t>(second_of_day / 3600);
  fields.day = static_cast<int32_t>(day);
  fields.month = static_cast<int32_t>(month - 1);
  fields.year = static_cast<int32_t>(year - 1900);
  fields.milliseconds = static_cast<int32_t>(milliseconds - FloorDiv(milliseconds, 1000) * 1000);
  fields.zone = 0;
  out = fields;
  return true;
}

bool TimeValueToFields(const TimeValue& value, BrokenDownTime& out) noexcept {
  if (!TimeValueToFields(value.seconds, value.milliseconds, out)) return false;
  out.zone = value.zone;
  out.zoneless = value.zoneless;
  return true;
}

void AddTime(TimeValue& a, const TimeValue& b) noexcept {
  // Summed in 64 bits. Adding 700 and 600 gives 1300, so one second is carried and 300 remain.
  const int64_t milliseconds = int64_t{a.milliseconds} + b.milliseconds;
  const int64_t carry = FloorDiv(milliseconds, 1000);
  a.seconds = SaturatingAdd(SaturatingAdd(a.seconds, b.seconds), carry);
  a.milliseconds = static_cast<int32_t>(milliseconds - carry * 1000);
}

TimeValue InZone(const TimeValue& value, int32_t zone) noexcept {
  TimeValue result = value;
  // The zone difference is taken in 64 bits, as two 32-bit offsets could overflow. From zone 3600
  // to 0, 7200 seconds become 3600.
  result.seconds = SaturatingAdd(value.seconds, int64_t{zone} - value.zone);
  result.zone = zone;
  result.zoneless = false;
  return result;
}

}  // namespace ConcordNs
