// SPDX-License-Identifier: MIT
// Reading the four date text forms: the ISO form of XMP, the Exif form, and
// the IPTC date and time forms. One left-to-right scan decides the form from
// the text itself, so every reader accepts all four.
#ifndef CONCORD_POLICY_DATE_TIME_PARSER_H_
#define CONCORD_POLICY_DATE_TIME_PARSER_H_

#include <cstdint>
#include <exception>
#include <string_view>

#include "policy/time_value.h"

namespace ConcordNs {

// Thrown by ParseDateTime for a text that is none of the forms; it never
// leaves TextToTimeValue.
class bad_format : public std::exception {
 public:
  const char* what() const noexcept override { return "bad exception"; }
};

enum class DateTextForm : int32_t {
  kUndecided = 0,
  kIso = 1,       // 2010-01-31T10:15:30.5+01:00 and its shorter forms, down to
                  // 2010-01-31T10:15 and 2010
  kExif = 2,      // 2010:01:31 10:15:30
  kIptcDate = 3,  // 20100131
  kIptcTime = 4,  // 101530+0100
};

struct ParsedDateTime {
  enum Field : int32_t {
    kYear,
    kMonth,
    kDay,
    kHour,
    kMinute,
    kSecond,
    kFraction,  // milliseconds once the scan is complete
    kZoneHours,
    kZoneMinutes,
    kFieldCount
  };
  int32_t field[kFieldCount] = {};  // 0 where the text has no such field
  int32_t sign = 0;                 // of the zone: 0 none, +1, -1
  bool has_zone = false;            // a zone or "Z" was written
  DateTextForm form = DateTextForm::kUndecided;
  int32_t fields_filled = 0;  // index after the last field the scan reached
};

// Scans one text. Throws bad_format for a malformed text and
// mxUtilNs::bad_num_cast for a field that is not a number (std::bad_alloc
// when memory runs out). Characters that are neither digits nor separators
// are ignored, but inside a number they make it invalid.
ParsedDateTime ParseDateTime(std::u16string_view text);

// Converts any of the four forms. A text without a zone (the Exif form, an
// IPTC date, an ISO text without "Z" or offset) gives a zoneless value, zone
// 0. On failure out is 1970-01-01 00:00:00, zone 0, and the result is MX_E_INVALIDARG (empty text),
// MX_E_BADFORMAT (malformed text or a field that is not a number), MX_E_OUTOFMEMORY or MX_E_FAIL
// (no valid date and time, or a zone beyond 23:59). A text without a year (an IPTC time alone) lies
// on 1900-01-01; a missing month or day counts as 1.
int32_t TextToTimeValue(std::u16string_view text, TimeValue& out) noexcept;
// The same for a NUL-terminated text; a null text gives MX_E_POINTER.
int32_t TextToTimeValue(const char16_t* text, TimeValue& out) noexcept;

// Reads the text of an Exif offset tag, "+hh:mm" or "-hh:mm" (hours 0 to
// 23, minutes 0 to 59), as a zone in seconds east of UTC. False, zone
// untouched, for any other text.
bool ExifOffsetToZone(std::u16string_view text, int32_t& zone) noexcept;

// Reads a sub-second text as the digits of a decimal fraction: its first
// three digits are the milliseconds, missing ones counting as zeros ("5" is
// 500, "050" is 50, "123456" is 123). False, ms untouched, unless the text
// is one or more digits and nothing else.
bool SubSecondTextToMilliseconds(std::u16string_view text, int32_t& ms) noexcept;

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_DATE_TIME_PARSER_H_
