// SPDX-License-Identifier: MIT
#include "host/tool/date_text.h"

namespace concord::tool {
namespace {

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
  char16_t Peek() const { return AtEnd() ? u'\0' : text_[pos_]; }
  // Exactly `width` digits, or 1 to `width` when loose.
  bool Number(size_t width, int* out, bool loose = false) {
    size_t count = 0;
    int value = 0;
    while (count < width && !AtEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      value = value * 10 + (text_[pos_] - u'0');
      ++pos_;
      ++count;
    }
    *out = value;
    return loose ? count > 0 : count == width;
  }
  // A fraction of any length; its first three digits are the milliseconds.
  bool Fraction(int* milliseconds) {
    size_t count = 0;
    int value = 0;
    while (!AtEnd() && text_[pos_] >= u'0' && text_[pos_] <= u'9') {
      if (count < 3) value = value * 10 + (text_[pos_] - u'0');
      ++pos_;
      ++count;
    }
    for (size_t k = count; k < 3; ++k) value *= 10;
    *milliseconds = value;
    return count > 0;
  }

 private:
  std::u16string_view text_;
  size_t pos_ = 0;
};

bool ParseZone(Scanner* s, bool with_colon, DateText* date) {
  const char16_t sign = s->Peek();
  if (sign != u'+' && sign != u'-') return false;
  s->Take(sign);
  int hours = 0, minutes = 0;
  if (!s->Number(2, &hours)) return false;
  if (with_colon && !s->Take(u':')) return false;
  if (!s->Number(2, &minutes)) return false;
  date->has_zone = true;
  date->zone_minute = minutes;
  date->zone_seconds = (hours * 60 + minutes) * 60 * (sign == u'-' ? -1 : 1);
  return true;
}

bool ParseIptcTime(Scanner* s, DateText* date) {
  if (!s->Number(2, &date->hour) || !s->Number(2, &date->minute) || !s->Number(2, &date->second)) {
    return false;
  }
  date->has_time = true;
  return ParseZone(s, false, date);
}

bool ParseIso(Scanner* s, DateText* date) {
  if (!s->Number(4, &date->year)) return false;
  date->has_date = true;
  if (s->AtEnd()) return true;
  if (!s->Take(u'-') || !s->Number(2, &date->month)) return false;
  if (s->AtEnd()) return true;
  if (!s->Take(u'-') || !s->Number(2, &date->day)) return false;
  if (s->AtEnd()) return true;
  if (!s->Take(u'T') || !s->Number(2, &date->hour) || !s->Take(u':') ||
      !s->Number(2, &date->minute)) {
    return false;
  }
  date->has_time = true;
  // Seconds, and a fraction after them, may be left out, as W3C date-time
  // allows and other programs write.
  if (s->Take(u':')) {
    if (!s->Number(2, &date->second)) return false;
    if (s->Take(u'.') && !s->Fraction(&date->millisecond)) return false;
  }
  if (s->Take(u'Z')) {
    date->has_zone = true;
    return s->AtEnd();
  }
  if (s->AtEnd()) return true;
  return ParseZone(s, true, date) && s->AtEnd();
}

bool ParseExif(Scanner* s, DateText* date) {
  if (!s->Number(4, &date->year, true) || !s->Take(u':') || !s->Number(2, &date->month, true) ||
      !s->Take(u':') || !s->Number(2, &date->day, true)) {
    return false;
  }
  date->has_date = true;
  if (s->AtEnd() || (s->Take(u' ') && s->AtEnd())) return true;
  if (!s->Number(2, &date->hour, true) || !s->Take(u':') || !s->Number(2, &date->minute, true) ||
      !s->Take(u':') || !s->Number(2, &date->second, true)) {
    return false;
  }
  date->has_time = true;
  s->Take(u' ');
  return s->AtEnd();
}

int64_t DaysFromCivil(int64_t y, int m, int d) {
  y -= m <= 2;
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
  if (text.size() == 8) {
    if (s.Number(4, &date.year) && s.Number(2, &date.month) && s.Number(2, &date.day)) {
      date.has_date = true;
      return date;
    }
    return std::nullopt;
  }
  if (text.size() == 11) {
    if (ParseIptcTime(&s, &date) && s.AtEnd()) return date;
    return std::nullopt;
  }
  if (text.size() == 20 && text[8] == u' ') {
    if (s.Number(4, &date.year) && s.Number(2, &date.month) && s.Number(2, &date.day) &&
        s.Take(u' ') && ParseIptcTime(&s, &date) && s.AtEnd()) {
      date.has_date = true;
      return date;
    }
  }
  return std::nullopt;
}

int64_t UtcMilliseconds(const DateText& date) {
  const int64_t days = DaysFromCivil(date.year, date.month, date.day);
  const int64_t seconds = days * 86400 + date.hour * 3600 + date.minute * 60 + date.second -
                          (date.has_zone ? date.zone_seconds : 0);
  return seconds * 1000 + date.millisecond;
}

std::u16string IptcDateText(const DateText& date) {
  std::u16string out;
  AppendTwo(&out, date.year / 100);
  AppendTwo(&out, date.year % 100);
  AppendTwo(&out, date.month);
  AppendTwo(&out, date.day);
  return out;
}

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
