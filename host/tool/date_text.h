// SPDX-License-Identifier: MIT
// The tool's own reading of the date texts users and the forms have (ISO
// 8601 as in XMP, with "T" or a blank before the time; Exif
// "2010:01:31 10:15:30" and ExifTool's "2010:01:31 10:15:30.25+02:00"; IPTC
// "20100131" and "101530+0100"), used to check and normalise what the user
// gives before any file is opened, to compare dates by instant and to split
// a date for the two IPTC datasets.
#ifndef CONCORD_HOST_TOOL_DATE_TEXT_H_
#define CONCORD_HOST_TOOL_DATE_TEXT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace concord::tool {

struct DateText {
  bool has_date = false;
  bool has_time = false;
  bool has_zone = false;
  int year = 1970, month = 1, day = 1;
  bool has_month = false;  // the ISO forms may stop after the year or the month
  bool has_day = false;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int fraction_digits = 0;  // as written; the first three are the milliseconds
  int zone_seconds = 0;     // east positive
  int zone_minute = 0;      // the zone's minutes as written (up to 99), for checks
};

// Also accepts "20100131 101530+0100", the IPTC date and time side by side
// as `concord read --form iptc` prints them, and times to the minute
// ("2010-01-31T10:15+01:00", "2010:01:31 10:15").
std::optional<DateText> ParseDateText(std::u16string_view text);

// The ISO 8601 text of a date with a date part: "2010", "2010-01",
// "2010-01-31", "2010-01-31T10:15:30", with ".250" when the text had a
// fraction and "Z" or "+02:00" when it had a zone.
std::u16string IsoDateText(const DateText& date);

// Milliseconds since 1970-01-01T00:00:00Z; a text without zone counts as UTC.
int64_t UtcMilliseconds(const DateText& date);

// "20100131" and "101530+0100" (zone +0000 when the text had none).
std::u16string IptcDateText(const DateText& date);
std::u16string IptcTimeText(const DateText& date);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_DATE_TEXT_H_
