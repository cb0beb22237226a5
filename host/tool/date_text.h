// SPDX-License-Identifier: MIT
// The tool's own reading of the four date text forms (ISO 8601 as in XMP,
// Exif "2010:01:31 10:15:30", IPTC "20100131" and "101530+0100"), used to
// compare dates by instant and to split a date for the two IPTC datasets.
// The policy does the real parsing of what is written; this only has to
// understand what it reads back and what the user gives.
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
  int hour = 0, minute = 0, second = 0, millisecond = 0;
  int zone_seconds = 0;  // east positive
  int zone_minute = 0;   // the zone's minutes as written (up to 99), for checks
};

// Also accepts "20100131 101530+0100", the IPTC date and time side by side
// as `concord read --form iptc` prints them, and ISO times to the minute
// ("2010-01-31T10:15+01:00").
std::optional<DateText> ParseDateText(std::u16string_view text);

// Milliseconds since 1970-01-01T00:00:00Z; a text without zone counts as UTC.
int64_t UtcMilliseconds(const DateText& date);

// "20100131" and "101530+0100" (zone +0000 when the text had none).
std::u16string IptcDateText(const DateText& date);
std::u16string IptcTimeText(const DateText& date);

}  // namespace concord::tool

#endif  // CONCORD_HOST_TOOL_DATE_TEXT_H_
