// SPDX-License-Identifier: MIT
#include "host/store/xmp_date_value.h"

#include <cstdio>

namespace concord::store {
namespace {

// A cursor over the text. Past the end At gives a NUL, which matches no digit or separator, so the
// parser can look ahead without checking the length.
class DateText {
 public:
  explicit DateText(std::string_view text) : text_(text) {}
  char At() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  char At(size_t offset) const { return offset < text_.size() ? text_[offset] : '\0'; }
  void Skip() { ++at_; }
  size_t Position() const { return at_; }
  // The digits from here, as a 32-bit number (wrapping as the readers'
  // own arithmetic does); false when there are none.
  bool Number(int32_t* value) {
    const size_t start = at_;
    uint32_t n = 0;
    while (At() >= '0' && At() <= '9') {
      // Unsigned arithmetic makes the wrapping well defined: 4294967297 reads as 1.
      n = n * 10 + static_cast<uint32_t>(At() - '0');
      ++at_;
    }
    *value = static_cast<int32_t>(n);
    return at_ != start;
  }
  bool Done() const { return at_ >= text_.size(); }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

}  // namespace

// Reads a date, a time or both, and stops with success after a year, a month or a day. On false
// the date may be partly filled in.
bool ParseXmpDateTime(std::string_view text, XmpDateTime* date) {
  *date = XmpDateTime();
  // A NUL ends the text, as for the readers that hold it as a C string.
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return false;
  DateText in(text);
  // A time alone starts with T or has a colon after one or two characters, as in "9:30" and
  // "09:30".
  const bool time_only = in.At(0) == 'T' || (text.size() >= 2 && in.At(1) == ':') ||
                         (text.size() >= 3 && in.At(2) == ':');
  int32_t n = 0;
  if (!time_only) {
    const bool negative = in.At() == '-';
    if (negative) in.Skip();
    if (!in.Number(&n)) return false;
    if (!in.Done() && in.At() != '-') return false;
    date->year = negative ? -n : n;
    // The parts not given keep their defaults, so FormatXmpDateTime can write the date back as
    // precisely as it was read.
    if (in.Done()) return true;
    in.Skip();
    if (!in.Number(&n)) return false;
    if (!in.Done() && in.At() != '-') return false;
    if (n < 1 || n > 12) return false;
    date->month = n;
    if (in.Done()) return true;
    in.Skip();
    if (!in.Number(&n)) return false;
    if (!in.Done() && in.At() != 'T') return false;
    if (n < 1 || n > 31) return false;
    date->day = n;
    if (in.Done()) return true;
  }
  if (in.At() == 'T') {
    in.Skip();
  } else if (!time_only) {
    return false;
  }
  if (!in.Number(&n) || in.At() != ':') return false;
  // Hours, minutes and seconds that are too large are lowered to their limit, where a month or day
  // out of range is refused: 24:10 reads as 23:10.
  date->hour = n > 23 ? 23 : n;
  in.Skip();
  if (!in.Number(&n)) return false;
  const char after_minute = in.At();
  if (after_minute != ':' && after_minute != 'Z' && after_minute != '+' && after_minute != '-' &&
      !in.Done())
    return false;
  date->minute = n > 59 ? 59 : n;
  // Seconds are optional, and a fraction is read only after them.
  if (in.At() == ':') {
    in.Skip();
    if (!in.Number(&n)) return false;
    const char after = in.At();
    if (!in.Done() && after != '.' && after != 'Z' && after != '+' && after != '-') return false;
    date->second = n > 59 ? 59 : n;
    if (in.At() == '.') {
      in.Skip();
      const size_t start = in.Position();
      if (!in.Number(&n)) return false;
      const char end = in.At();
      if (!in.Done() && end != 'Z' && end != '+' && end != '-') return false;
      size_t digits = in.Position() - start;
      // Scales the fraction to nanoseconds by its number of digits, leading zeros included: .5
      // becomes 500000000 and .05 becomes 50000000. Digits past the ninth are cut off, not
      // rounded.
      for (; digits > 9; --digits) n /= 10;
      for (; digits < 9; ++digits) n *= 10;
      if (n >= 1000 * 1000 * 1000 || n < 0) return false;
      date->nanosecond = n;
    }
  }
  // Neither Z nor a missing zone sets tz_sign, so the two read alike.
  if (in.At() == 'Z') {
    in.Skip();
  } else if (!in.Done()) {
    if (in.At() == '+') {
      date->tz_sign = 1;
    } else if (in.At() == '-') {
      date->tz_sign = -1;
    } else {
      return false;
    }
    in.Skip();
    // Zone values out of range are refused, not lowered as those of the time are.
    if (!in.Number(&n) || in.At() != ':' || n > 23) return false;
    date->tz_hour = n;
    in.Skip();
    if (!in.Number(&n) || n > 59) return false;
    date->tz_minute = n;
  }
  // Text left over after a complete date and time makes the whole value invalid.
  return in.Done();
}

std::string FormatXmpDateTime(const XmpDateTime& date) {
  char text[160];
  // Midnight with no zone offset cannot be told from a date without a time, so 2001-07-04T00:00Z
  // is written back as 2001-07-04.
  const bool date_only = date.hour == 0 && date.minute == 0 && date.second == 0 &&
                         date.nanosecond == 0 && date.tz_sign == 0 && date.tz_hour == 0 &&
                         date.tz_minute == 0;
  if (date_only) {
    // As precise as it is: a year, a month, a day.
    if (date.month == 0) {
      // The precision pads the digits without counting a minus sign: -44 gives -0044.
      std::snprintf(text, sizeof text, "%.4d", date.year);
    } else if (date.day == 0) {
      std::snprintf(text, sizeof text, "%.4d-%02d", date.year, date.month);
    } else {
      std::snprintf(text, sizeof text, "%.4d-%02d-%02d", date.year, date.month, date.day);
    }
    return text;
  }
  // A time needs a whole date before it.
  const int month = date.month == 0 ? 1 : date.month;
  const int day = date.day == 0 ? 1 : date.day;
  if (date.nanosecond == 0) {
    // Seconds of zero are left out unless a fraction follows them, giving 09:30 and not 09:30:00.
    if (date.second == 0) {
      std::snprintf(text, sizeof text, "%.4d-%02d-%02dT%02d:%02d", date.year, month, day, date.hour,
                    date.minute);
    } else {
      std::snprintf(text, sizeof text, "%.4d-%02d-%02dT%02d:%02d:%02d", date.year, month, day,
                    date.hour, date.minute, date.second);
    }
  } else {
    std::snprintf(text, sizeof text, "%.4d-%02d-%02dT%02d:%02d:%02d.%09d", date.year, month, day,
                  date.hour, date.minute, date.second, date.nanosecond);
  }
  std::string written = text;
  // Drops the zeros that fill the fraction to nine digits, so .500000000 ends as .5. As the
  // fraction is not zero, the loop meets another digit before the point.
  if (date.nanosecond != 0) {
    while (written.back() == '0') written.pop_back();
  }
  if (date.tz_sign == 0) {
    written += 'Z';
  } else {
    // The sign comes from tz_sign alone; the hour and minute are written as they are.
    std::snprintf(text, sizeof text, "%c%02d:%02d", date.tz_sign < 0 ? '-' : '+', date.tz_hour,
                  date.tz_minute);
    written += text;
  }
  return written;
}

}  // namespace concord::store
