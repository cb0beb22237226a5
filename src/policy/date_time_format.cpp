// SPDX-License-Identifier: MIT
// The formatters append decimal digits through std::to_chars, which is
// locale-independent, into the growing text.
#include "policy/date_time_format.h"

#include <charconv>
#include <cstdlib>

namespace ConcordNs {
namespace {

// Appends value in decimal with at least width digits, padded with "0".
void AppendNumber(std::u16string& text, int64_t value, int width) {
  // An int64_t magnitude has at most 19 digits, so the conversion always fits and its error code
  // needs no check.
  char digits[24];
  // Converting the magnitude keeps the sign out of the padding count: -5 at width 2 becomes "-05".
  const auto result = std::to_chars(digits, digits + sizeof digits, value < 0 ? -value : value);
  const int length = static_cast<int>(result.ptr - digits);
  if (value < 0) text.push_back(u'-');
  for (int i = length; i < width; ++i) text.push_back(u'0');
  for (int i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(digits[i]));
}

void AppendDate(std::u16string& text, const BrokenDownTime& fields, char16_t separator) {
  // Years count from 1900 and months from 0, so year 110, month 0, day 31 gives 2010, 01, 31.
  // Widening first keeps the additions from overflowing.
  AppendNumber(text, int64_t{fields.year} + 1900, 1);
  if (separator != 0) text.push_back(separator);
  AppendNumber(text, int64_t{fields.month} + 1, 2);
  if (separator != 0) text.push_back(separator);
  AppendNumber(text, fields.day, 2);
}

void AppendClock(std::u16string& text, const BrokenDownTime& fields, char16_t separator) {
  AppendNumber(text, fields.hour, 2);
  if (separator != 0) text.push_back(separator);
  AppendNumber(text, fields.minute, 2);
  if (separator != 0) text.push_back(separator);
  AppendNumber(text, fields.second, 2);
}

void AppendZone(std::u16string& text, int32_t zone, char16_t separator) {
  // Widened before negation, since the lowest int32_t has no positive counterpart. Dividing the
  // magnitude keeps a second minus sign out of the minutes: -12600 gives 3 and 30, written "-0330"
  // or "-03:30".
  const int64_t magnitude = zone < 0 ? -int64_t{zone} : int64_t{zone};
  text.push_back(zone < 0 ? u'-' : u'+');
  AppendNumber(text, magnitude / 3600, 2);
  if (separator != 0) text.push_back(separator);
  AppendNumber(text, magnitude % 3600 / 60, 2);
}

}  // namespace

std::u16string FormatExifDate(const BrokenDownTime& fields) {
  std::u16string text;
  AppendDate(text, fields, u':');
  text.push_back(u' ');
  AppendClock(text, fields, u':');
  return text;
}

std::u16string FormatIptcDate(const BrokenDownTime& fields) {
  std::u16string text;
  AppendDate(text, fields, 0);
  return text;
}

std::u16string FormatIptcTime(const BrokenDownTime& fields) {
  std::u16string text;
  AppendClock(text, fields, 0);
  AppendZone(text, fields.zoneless ? 0 : fields.zone, 0);
  return text;
}

std::u16string FormatXmpDate(const BrokenDownTime& fields) {
  std::u16string text;
  AppendDate(text, fields, u'-');
  text.push_back(u'T');
  AppendClock(text, fields, u':');
  if (fields.milliseconds != 0) {
    text.push_back(u'.');
    AppendNumber(text, fields.milliseconds, 3);
  }
  if (fields.zoneless) return text;
  if (fields.zone == 0) {
    text.push_back(u'Z');
  } else {
    AppendZone(text, fields.zone, u':');
  }
  return text;
}

std::u16string FormatExifOffset(int32_t zone) {
  std::u16string text;
  AppendZone(text, zone, u':');
  return text;
}

std::u16string FormatSubSeconds(int32_t milliseconds) {
  std::u16string text;
  // Clamping keeps the text at exactly three digits; 1000 would otherwise read back through
  // SubSecondTextToMilliseconds as 100, and a minus sign would be refused.
  AppendNumber(text, milliseconds < 0 ? 0 : (milliseconds > 999 ? 999 : milliseconds), 3);
  return text;
}

}  // namespace ConcordNs
