// SPDX-License-Identifier: MIT
#include "host/tool/value_check.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "host/tool/date_text.h"
#include "host/tool/structured_property.h"
#include "host/tool/text.h"

namespace concord::tool {
namespace {

// Zones in use on the earth; anything beyond is a typing slip.
constexpr int kWestmostZoneMinutes = -12 * 60;
constexpr int kEastmostZoneMinutes = 14 * 60;
// The calendar the policy's dates can hold, in the years every text form
// writes with four digits.
constexpr int kFirstYear = 1601;
constexpr int kLastYear = 9999;
// Digits of a fraction of a second beyond nanoseconds are a slip; the forms
// keep milliseconds.
constexpr int kMostFractionDigits = 9;

// Completes "NAME wants ..." in CheckDate, with Got's text following directly, hence no full stop.
constexpr const char* kDateForms =
    "a date such as 2010-01-31T10:15:30+02:00, 2010-01-31 10:15:30.250, "
    "2010:01:31 10:15:30-05:00 (as ExifTool prints it), 2010:01:31 10:15:30 (no zone), "
    "2010-01-31 or 20100131, or a time such as 101530+0100";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A text of blanks alone becomes empty, which CheckValue then refuses.
void Trim(std::u16string* text) {
  size_t first = 0;
  while (first < text->size() && IsBlank((*text)[first])) ++first;
  size_t last = text->size();
  while (last > first && IsBlank((*text)[last - 1])) --last;
  *text = text->substr(first, last - first);
}

std::string Got(const std::u16string& value) { return ", got '" + ToUtf8(value) + "'"; }

// Refusing everything above 0x7F makes the narrowing cast lossless; full-width digits, for one,
// are not taken as numbers.
std::optional<std::string> Ascii(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) {
    if (c > 0x7F) return std::nullopt;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// Widens byte by byte, which is right only for ASCII such as the output of std::to_chars.
std::u16string Widen(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// A whole text that is one finite decimal number, a leading "+" allowed.
std::optional<double> Number(std::string_view text) {
  // std::from_chars takes a leading "-" but not a "+", so the plus is removed here. A second sign
  // is refused at once, or "+-5" would pass as -5.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto done =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The whole text must be consumed: in fixed format "1e3" stops at the "e" and is refused. "inf"
  // and "nan" do parse, so the finiteness test is needed as well.
  if (done.ec != std::errc() || done.ptr != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value == 0 ? 0.0 : value;  // no "-0"
}

std::string CheckRating(const Property& property, std::u16string* value) {
  const std::optional<std::string> ascii = Ascii(*value);
  const std::optional<double> number = ascii ? Number(*ascii) : std::nullopt;
  // -1 is the one negative rating accepted; -0.5 is refused like 5.5.
  if (!number || !(*number == -1 || (*number >= 0 && *number <= 5))) {
    return std::string(property.name) + " wants -1 (rejected) or a number from 0 to 5" +
           Got(*value);
  }
  char buffer[32];
  // Without a precision this writes the shortest text that reads back as the same number, so
  // "+4.50" becomes "4.5" and "03" becomes "3".
  const auto done = std::to_chars(buffer, buffer + sizeof buffer, *number);
  *value = Widen(std::string_view(buffer, static_cast<size_t>(done.ptr - buffer)));
  return {};
}

std::string CheckOrientation(const Property& property, std::u16string* value) {
  // Comparing a single character leaves no room for a sign, zero or fraction: "06" and "6.0" are
  // refused, and what passes is already in normal form.
  if (value->size() != 1 || (*value)[0] < u'1' || (*value)[0] > u'8') {
    return std::string(property.name) +
           " wants a number from 1 to 8 (1 upright, 3 upside down, 6 and 8 turned a quarter; "
           "see concord --help properties)" +
           Got(*value);
  }
  return {};
}

// The month indexes the table and must be 1 to 12; CheckDate tests it earlier in the same
// condition. February has 29 days in 2000 but 28 in 1900.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

std::string CheckDate(const Property& property, std::u16string* value) {
  const std::string name = property.name;
  const std::optional<DateText> date = ParseDateText(*value);
  if (!date) return name + " wants " + kDateForms + Got(*value);
  // ParseDateText succeeding does not settle the ranges, so they are checked from here on. Each
  // group is tested only if its flag is set, as a time alone has no date and a date alone no time.
  if (date->has_date &&
      (date->year < kFirstYear || date->year > kLastYear || date->month < 1 || date->month > 12 ||
       date->day < 1 || date->day > DaysInMonth(date->year, date->month))) {
    return name + ": " + ToUtf8(*value) + " is no day of the calendar (years " +
           std::to_string(kFirstYear) + " to " + std::to_string(kLastYear) + "), as 2010-01-31 is";
  }
  if (date->has_time && (date->hour > 23 || date->minute > 59 || date->second > 59)) {
    return name + ": " + ToUtf8(*value) +
           " is no time of day (hours 00 to 23, minutes and seconds 00 to 59), as 10:15:30 is";
  }
  if (date->fraction_digits > kMostFractionDigits) {
    return name + ": the fraction of a second of " + ToUtf8(*value) + " has more than " +
           std::to_string(kMostFractionDigits) +
           " digits (milliseconds are kept); give it as in 2010-01-31T10:15:30.250+02:00";
  }
  if (date->has_zone) {
    // The minutes written in the zone are tested on their own because the total cannot show them:
    // 135 minutes is in range whether it stands for 02:15 or 01:75.
    const int minutes = date->zone_seconds / 60;
    if (minutes < kWestmostZoneMinutes || minutes > kEastmostZoneMinutes ||
        date->zone_minute > 59) {
      return name + ": the zone of " + ToUtf8(*value) +
             " is not one from -12:00 to +14:00, as in 2010-01-31T10:15:30-05:00";
    }
  }
  // What goes on is the one text every form's writer reads alike: a time
  // alone as the IPTC time it is written to, everything else in ISO 8601.
  *value = date->has_date ? IsoDateText(*date) : IptcTimeText(*date);
  return {};
}

std::string CheckListItem(const Property& property, const std::u16string& value) {
  if (value.find(u';') != std::u16string::npos) {
    return std::string(property.name) +
           " items cannot contain \";\", which the Exif and IPTC "
           "texts put between items; give each item as its own " +
           property.name + "=ITEM" + Got(value);
  }
  return {};
}

std::string CheckPosition(const Property& property, const std::u16string& value) {
  // The parsed numbers are dropped and the text stays as the user wrote it, so a caller that needs
  // the numbers parses it again.
  if (ParsePosition(value)) return {};
  return std::string(property.name) +
         " wants LATITUDE, LONGITUDE[, ALTITUDE]: degrees from -90 to 90 and from -180 to 180 "
         "(north and east positive), metres from " +
         std::to_string(static_cast<int>(kLowestAltitude)) + " to " +
         std::to_string(static_cast<int>(kHighestAltitude)) + Got(value);
}

// A text longer than its IPTC dataset holds would be cut there, and the
// forms would never say the same again: it is refused rather than cut
// without a word.
std::string CheckIptcLength(const Property& property, const std::u16string& value) {
  // A limit of 0 means none applies. For a list the limit holds for one item, not for the whole
  // list.
  if (property.iptc_limit == 0 ||
      (property.kind != ValueKind::kText && property.kind != ValueKind::kList))
    return {};
  // Counts UTF-8 bytes, not characters: twenty "é" take 40 bytes.
  const size_t bytes = ToUtf8(value).size();
  if (bytes <= property.iptc_limit) return {};
  return std::string(property.name) +
         (property.kind == ValueKind::kList ? " items hold" : " holds") + " at most " +
         std::to_string(property.iptc_limit) + " bytes in IPTC, got " + std::to_string(bytes) +
         Got(value);
}

}  // namespace

// Trims first, so that the empty test and the length test see the text that would be stored. The
// check for the property's kind comes last and, for dates and ratings, rewrites *value in place.
std::string CheckValue(const Property& property, std::u16string* value) {
  Trim(value);
  if (value->empty()) {
    return std::string(property.name) +
           "= has an empty value; to remove the property use 'concord remove " + property.name +
           " FILE'";
  }
  if (std::string refused = CheckIptcLength(property, *value); !refused.empty()) return refused;
  switch (property.kind) {
    case ValueKind::kText:
      return {};
    case ValueKind::kList:
      return CheckListItem(property, *value);
    case ValueKind::kDate:
      return CheckDate(property, value);
    case ValueKind::kRating:
      return CheckRating(property, value);
    case ValueKind::kOrientation:
      return CheckOrientation(property, value);
    case ValueKind::kLocationCreated:
      return CheckPosition(property, *value);
    case ValueKind::kKeywordTree:
    case ValueKind::kRegions:
      return CheckStructuredValue(property, value);
  }
  return {};
}

// Works in three steps: split into items, read each as a number, then check count and ranges.
// "45.764, 4.8357, 170" has commas, so it splits into three items, and the blanks around them do
// not count.
std::optional<store::GpsPosition> ParsePosition(std::u16string_view text) {
  const std::optional<std::string> ascii = Ascii(text);
  if (!ascii) return std::nullopt;
  // Items between the separators; a comma anywhere makes commas the
  // separators, with blanks allowed around them.
  const bool commas = ascii->find(',') != std::string::npos;
  std::vector<std::string> items;
  std::string item;
  bool pending = false;  // a separator was seen and its item has not begun
  for (const char c : *ascii) {
    const bool blank = c == ' ' || c == '\t';
    if (commas ? c == ',' : blank) {
      // Between numbers, a run of blanks is one separator and leading blanks are none. With commas
      // an empty item is kept instead, so that "45,,4" fails in Number below.
      if (!commas && item.empty()) continue;  // blanks in a row
      items.push_back(item);
      item.clear();
      pending = true;
    } else if (blank) {
      // Inner blanks stay in the item, so "45 4, 3" yields "45 4", which Number refuses, rather
      // than being joined into 454.
      if (!item.empty()) item.push_back(c);  // blanks before a comma are dropped below
    } else {
      item.push_back(c);
      pending = false;
    }
  }
  // When blanks separate, a trailing blank also leaves pending set, so "45 4 " is refused.
  // CheckValue trims before it calls; other callers have to pass trimmed text.
  if (pending || item.empty()) return std::nullopt;  // "45, 4," or nothing after a separator
  items.push_back(item);
  std::vector<double> numbers;
  for (std::string& each : items) {
    while (!each.empty() && (each.back() == ' ' || each.back() == '\t')) each.pop_back();
    const std::optional<double> number = Number(each);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  if (numbers.size() < 2 || numbers.size() > 3) return std::nullopt;
  // The limits themselves are allowed: 90 and -180 pass.
  if (std::fabs(numbers[0]) > 90 || std::fabs(numbers[1]) > 180) return std::nullopt;
  if (numbers.size() == 3 && (numbers[2] < kLowestAltitude || numbers[2] > kHighestAltitude)) {
    return std::nullopt;
  }
  store::GpsPosition position;
  position.latitude = numbers[0];
  position.longitude = numbers[1];
  // Left unset when not given, so that FormatPosition can tell a missing altitude from one of 0
  // metres.
  if (numbers.size() == 3) position.altitude = numbers[2];
  return position;
}

std::u16string FormatPosition(const store::GpsPosition& position) {
  // std::to_chars ignores the locale, so the decimal mark is always a point and cannot be confused
  // with the commas between items. The buffer is ample for values in the ranges ParsePosition
  // accepts.
  auto fixed = [](double value, int digits) {
    char buffer[64];
    const auto done =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, done.ptr);
  };
  // Rounds to six decimals, about 0.1 metre of latitude: 4.8357219 is written as 4.835722. The
  // commas make the result readable by ParsePosition again.
  std::string text = fixed(position.latitude, 6) + ", " + fixed(position.longitude, 6);
  if (position.altitude) text += ", " + fixed(*position.altitude, 1);
  return Widen(text);
}

}  // namespace concord::tool
