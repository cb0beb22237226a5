// SPDX-License-Identifier: MIT
#include "host/tool/date_text.h"

#include <climits>
#include <cstdio>

namespace concord::tool {
namespace {

// A cursor over text it does not own, so the text must outlive it. Reads move forward only: a
// failed Number or Fraction keeps the digits it has consumed, so a parser that fails part way
// gives up on the whole text and does not try another form from there.
class Scanner {
 public:
  explicit Scanner(std::u16string_view text) : text_(text) {}
  bool AtEnd() const { return pos_ >= text_.size(); }
  size_t Position() const { return pos_; }
  bool Take(char16_t c) {
    if (AtEnd() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // Gives NUL at the end of the text, which matches none of the signs callers compare it with, so
  // they need no separate end check.
  char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_]; }
  // Exactly `width` digits, or 1 to `width` when loose.
  bool Number(size_t width, int* out, bool loose = false) {
    size_t count = 0;
    int value = 0;
    // Stopping at width lets fields without separators be read one after another: "20100131" with
    // widths 4, 2 and 2 gives 2010, 1 and 31. For "7:" with width 2 the value is 7 and count is 1,
    // which passes only when loose.
    while (count < width && !AtEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      value = value * 10 + (text_[pos_] - u'0');
      ++pos_;
      ++count;
    }
    *out = value;
    return loose ? count > 0 : count == width;
  }
  // A fraction of any length; its first three digits are the milliseconds.
  bool Fraction(DateText* date) {
    int count = 0;
    int value = 0;
    while (!AtEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      if (count < 3) value = value * 10 + (text_[pos_] - u'0');
      ++pos_;
      // The count stops at INT_MAX so that an endless run of digits cannot overflow it.
      if (count < INT_MAX) ++count;
    }
    // Scales short fractions up to milliseconds: ".5" goes 5, 50, 500. Longer ones are cut, not
    // rounded: ".1239" gives 123 with fraction_digits 4.
    for (int k = count; k < 3; ++k) value *= 10;
    date->millisecond = value;
    date->fraction_digits = count;
    return count > 0;
  }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
};

// "+hh:mm" or "-hh:mm", or without the colon where loose_colon is set
// ("+0100", ISO 8601's basic form).
bool ParseZone(Scanner* s, bool loose_colon, DateText* date) {
  const char16_t sign = s->Peek();
  if (sign != u'+' && sign != u'-') return false;
  s->Take(sign);
  int hours = 0, minutes = 0;
  if (!s->Number(2, &hours)) return false;
  // The colon is consumed if present, so with loose_colon both "+01:00" and "+0100" pass.
  if (!s->Take(u':') && !loose_colon) return false;
  if (!s->Number(2, &minutes)) return false;
  date->has_zone = true;
  // The minutes are kept as written because the sum below hides them: "+01:75" becomes 8100
  // seconds, the same as "+02:15". A negative zone applies its sign to hours and minutes together,
  // so "-04:30" gives -16200.
  date->zone_minute = minutes;
  date->zone_seconds = (hours * 60 + minutes) * 60 * (sign == u'-' ? -1 : 1);
  return true;
}

// "Z" or a zone, or nothing at all.
bool ParseOptionalZone(Scanner* s, bool loose_colon, DateText* date) {
  if (s->Take(u'Z')) {
    date->has_zone = true;
    return true;
  }
  const char16_t next = s->Peek();
  // Any other character counts as "no zone" and is left unread. Callers must therefore check AtEnd
  // afterwards, or trailing text would pass.
  if (next != u'+' && next != u'-') return true;
  return ParseZone(s, loose_colon, date);
}

// The IPTC form's "hhmmss+hhmm", its zone without colon.
bool ParseIptcTime(Scanner* s, DateText* date) {
  if (!s->Number(2, &date->hour) || !s->Number(2, &date->minute) || !s->Number(2, &date->second)) {
    return false;
  }
  date->has_time = true;
  const char16_t sign = s->Peek();
  // The zone is required here, unlike in the other forms.
  if (sign != u'+' && sign != u'-') return false;
  s->Take(sign);
  int hours = 0, minutes = 0;
  if (!s->Number(2, &hours) || !s->Number(2, &minutes)) return false;
  date->has_zone = true;
  date->zone_minute = minutes;
  date->zone_seconds = (hours * 60 + minutes) * 60 * (sign == u'-' ? -1 : 1);
  return true;
}

// "hh:mm[:ss[.fff]]": seconds, and a fraction after them, may be left out,
// as W3C date-time allows and other programs write.
bool ParseClock(Scanner* s, bool loose, DateText* date) {
  if (!s->Number(2, &date->hour, loose) || !s->Take(u':') || !s->Number(2, &date->minute, loose)) {
    return false;
  }
  date->has_time = true;
  // Once the second colon is there, seconds must follow, and after a "." at least one digit:
  // "10:15" passes, "10:15:" and "10:15:30." do not.
  if (s->Take(u':')) {
    if (!s->Number(2, &date->second, loose)) return false;
    if (s->Take(u'.') && !s->Fraction(date)) return false;
  }
  return true;
}

// Accepts a text that ends after the year, month or day, setting each has_ flag as its part is
// read. A dangling separator such as "2010-" fails, since the next number finds no digits.
bool ParseIso(Scanner* s, DateText* date) {
  if (!s->Number(4, &date->year)) return false;
  date->has_date = true;
  if (s->AtEnd()) return true;
  if (!s->Take(u'-') || !s->Number(2, &date->month)) return false;
  date->has_month = true;
  if (s->AtEnd()) return true;
  if (!s->Take(u'-') || !s->Number(2, &date->day)) return false;
  date->has_day = true;
  if (s->AtEnd()) return true;
  // "T", or the blank many programs put there instead.
  if (!s->Take(u'T') && !s->Take(u' ')) return false;
  if (!ParseClock(s, false, date)) return false;
  return ParseOptionalZone(s, true, date) && s->AtEnd();
}

// Exif's "2010:01:31 10:15:30", and ExifTool's form of it with a fraction
// and a zone ("2009:10:25 15:13:44.567-04:00").
bool ParseExif(Scanner* s, DateText* date) {
  if (!s->Number(4, &date->year, true) || !s->Take(u':') || !s->Number(2, &date->month, true) ||
      !s->Take(u':') || !s->Number(2, &date->day, true)) {
    return false;
  }
  date->has_date = date->has_month = date->has_day = true;
  // The test also consumes the blank before the time, so if the text goes on, ParseClock starts at
  // the hour.
  if (s->AtEnd() || (s->Take(u' ') && s->AtEnd())) return true;
  if (!ParseClock(s, true, date) || !ParseOptionalZone(s, true, date)) return false;
  s->Take(u' ');
  return s->AtEnd();
}

// Days from 1970-01-01 in the Gregorian calendar. Years are counted from March, which puts the
// leap day last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 +
// 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Rounds down for negative years too: January of year 0 has y = -1 and era -1, which keeps yoe
  // at 399 and not below zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void AppendTwo(std::u16string* out, int value) {
  out->push_back(static_cast<char16_t>(u'0' + (value / 10) % 10));
  out->push_back(static_cast<char16_t>(u'0' + value % 10));
}

}  // namespace

// Picks one form by shape and does not fall back to another. Digits and separators are checked,
// but not ranges: month 13 is returned as read, so range checks belong to the caller.
std::optional<DateText> ParseDateText(std::u16string_view text) {
  DateText date;
  // Exif has its first ":" and ISO its first "-" after the four-digit year;
  // the IPTC forms are told apart by their length.
  if (text.size() >= 5 && text[4] == u':') {
    Scanner s(text);
    if (ParseExif(&s, &date)) return date;
    return std::nullopt;
  }
  if (text.size() == 4 || (text.size() >= 5 && text[4] == u'-')) {
    Scanner s(text);
    if (ParseIso(&s, &date)) return date;
    return std::nullopt;
  }
  Scanner s(text);
  // The eight digits are used up by the three numbers, so no end check is needed.
  if (text.size() == 8) {
    if (s.Number(4, &date.year) && s.Number(2, &date.month) && s.Number(2, &date.day)) {
      date.has_date = date.has_month = date.has_day = true;
      return date;
    }
    return std::nullopt;
  }
  if (text.size() == 11) {
    if (ParseIptcTime(&s, &date) && s.AtEnd()) return date;
    return std::nullopt;
  }
  // Eight characters of date, a blank and eleven of time make 20.
  if (text.size() == 20 && text[8] == u' ') {
    if (s.Number(4, &date.year) && s.Number(2, &date.month) && s.Number(2, &date.day) &&
        s.Take(u' ') && ParseIptcTime(&s, &date) && s.AtEnd()) {
      date.has_date = date.has_month = date.has_day = true;
      return date;
    }
  }
  return std::nullopt;
}

int64_t UtcMilliseconds(const DateText& date) {
  // Parts the text left out keep their defaults, so "2010" counts as the first instant of
  // 2010-01-01. East zones are positive and are subtracted: 10:15+01:00 becomes 09:15 UTC.
  const int64_t days = DaysFromCivil(date.year, date.month, date.day);
  const int64_t seconds = days * 86400 + date.hour * 3600 + date.minute * 60 + date.second -
                          (date.has_zone ? date.zone_seconds : 0);
  return seconds * 1000 + date.millisecond;
}

std::u16string IsoDateText(const DateText& date) {
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d", date.year);
  auto add = [&](const char* format, auto... values) {
    length +=
        std::snprintf(text + length, sizeof text - static_cast<size_t>(length), format, values...);
  };
  if (date.has_month) add("-%02d", date.month);
  if (date.has_day) add("-%02d", date.day);
  if (date.has_time) {
    add("T%02d:%02d:%02d", date.hour, date.minute, date.second);
    if (date.fraction_digits > 0) add(".%03d", date.millisecond);
    if (date.has_zone) {
      // Splitting the absolute value keeps the remainder from going negative; the sign is printed
      // apart. -12600 seconds gives 210 minutes and "-03:30", while any zero offset, "-00:00"
      // included, becomes "Z".
      const int minutes = (date.zone_seconds < 0 ? -date.zone_seconds : date.zone_seconds) / 60;
      if (minutes == 0) {
        add("Z");
      } else {
        add("%c%02d:%02d", date.zone_seconds < 0 ? '-' : '+', minutes / 60, minutes % 60);
      }
    }
  }
  return std::u16string(text, text + length);
}

std::u16string IptcDateText(const DateText& date) {
  std::u16string out;
  AppendTwo(&out, date.year / 100);
  AppendTwo(&out, date.year % 100);
  AppendTwo(&out, date.month);
  AppendTwo(&out, date.day);
  return out;
}

// Milliseconds have no place in this form and are dropped. A zone of -16200 seconds is written
// "-0430".
std::u16string IptcTimeText(const DateText& date) {
  std::u16string out;
  AppendTwo(&out, date.hour);
  AppendTwo(&out, date.minute);
  AppendTwo(&out, date.second);
  const int zone = date.has_zone ? date.zone_seconds : 0;
  out.push_back(zone < 0 ? u'-' : u'+');
  const int minutes = (zone < 0 ? -zone : zone) / 60;
  AppendTwo(&out, minutes / 60);
  AppendTwo(&out, minutes % 60);
  return out;
}

}  // namespace concord::tool
