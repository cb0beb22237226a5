// SPDX-License-Identifier: MIT
// The date text scanner and TextToTimeValue over a table of texts in the
// four forms, accepted and refused, checked against the C library's UTC
// calendar (timegm), plus the sub-second reader.
#include "policy/date_time_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "concord/concord.h"
#include "policy/time_value_testing.h"
#include "runtime/bad_num_cast.h"
#include "support/result_assert.h"

namespace {

using ConcordNs::DateTextForm;
using ConcordNs::ParseDateTime;
using ConcordNs::ParsedDateTime;
using ConcordNs::TextToTimeValue;
using ConcordNs::TimeValue;

// Short names for the four forms, so that the table rows below stay on one line. They cover the
// accepted forms; a refused row keeps kUndecided.
constexpr DateTextForm kIso = DateTextForm::kIso;
constexpr DateTextForm kExif = DateTextForm::kExif;
constexpr DateTextForm kIptcDate = DateTextForm::kIptcDate;
constexpr DateTextForm kIptcTime = DateTextForm::kIptcTime;

// Seconds of a UTC clock time by the C library, independent of the code
// under test and of the process's zone.
int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  // Zeroing the struct matters because tm has members that are not set below, such as tm_isdst,
  // and they would otherwise hold indeterminate values.
  std::tm tm{};
  // tm counts years from 1900 and months from 0, so 2010-01 becomes 110 and 0, and 1601 becomes
  // -299.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Dates before 1970 come out negative: 1601-01-01 is -11644473600, which no longer fits in 32
  // bits. timegm also normalises impossible dates instead of refusing them, so only rows expected
  // to be accepted may be passed here.
  return static_cast<int64_t>(timegm(&tm));
}

// Makes a table text readable in a failure message. Characters outside printable ASCII are written
// as escapes, so the row with a trailing NUL can be told apart from the same date without it.
std::string Printable(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7f) {
      out.push_back(static_cast<char>(c));
    } else {
      out += "\\x" + std::to_string(static_cast<unsigned>(c));
    }
  }
  return out;
}

struct TextCase {
  std::u16string_view text;
  int32_t code;
  DateTextForm form = DateTextForm::kUndecided;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0, zone = 0;
  bool zoneless = false;  // the text names no zone
};

// A text without "Z" or an offset (every Exif text, an IPTC date).
constexpr bool kNoZone = true;

const TextCase kTexts[] = {
    // ISO form (XMP).
    {u"2010", MX_S_OK, kIso, 2010, 1, 1, 0, 0, 0, 0, 0, kNoZone},
    {u"2010-05", MX_S_OK, kIso, 2010, 5, 1, 0, 0, 0, 0, 0, kNoZone},
    {u"2010-05-06", MX_S_OK, kIso, 2010, 5, 6, 0, 0, 0, 0, 0, kNoZone},
    {u"2010-01-31T10:15:30", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 0, 0, kNoZone},
    {u"2010-01-31T10:15:30Z", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 0, 0},
    {u"2010-01-31T10:15:30.5", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 500, 0, kNoZone},
    {u"2010-01-31T10:15:30.5+01:00", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 500, 3600},
    {u"2010-01-31T10:15:30.1234Z", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 123, 0},
    {u"2010-01-31T10:15:30.05-05:30", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 50, -19800},
    {u"2010-01-31T10:15:30.000000001Z", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 0, 0},
    {u"2010-01-31T10:15:30.999999999+14:00", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 999, 50400},
    {u"2010-01-31T10:15:30+05:45", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 0, 20700},
    {u"2010-01-31T10:15:30-00:00", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 0, 0},
    // A time to the minute, with or without a zone (W3C date-time allows it).
    {u"2010-01-31T10:15", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 0, 0, 0, kNoZone},
    {u"2010-01-31T10:15Z", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 0, 0, 0},
    {u"2010-01-31T10:15+01:00", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 0, 0, 3600},
    {u"2010-01-31T10:15-05:30", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 0, 0, -19800},
    {u"2010-1-5T1:2:3Z", MX_S_OK, kIso, 2010, 1, 5, 1, 2, 3, 0, 0},  // widths are free
    {u"1601-01-01T00:00:00Z", MX_S_OK, kIso, 1601, 1, 1, 0, 0, 0, 0, 0},
    {u"1850-05-06", MX_S_OK, kIso, 1850, 5, 6, 0, 0, 0, 0, 0, kNoZone},  // a written year is kept
    {u"2000-02-29", MX_S_OK, kIso, 2000, 2, 29, 0, 0, 0, 0, 0, kNoZone},
    {u"2010-00-00", MX_S_OK, kIso, 2010, 1, 1, 0, 0, 0, 0, 0, kNoZone},  // month and day at least 1
    // A ":" may close the seconds; what follows is then read as the fraction.
    {u"2010-01-31T10:15:30:45", MX_S_OK, kIso, 2010, 1, 31, 10, 15, 30, 450, 0, kNoZone},
    {u"x2010", MX_S_OK, kIso, 2010, 1, 1, 0, 0, 0, 0, 0, kNoZone},  // ignored before a number
    {std::u16string_view(u"2010-05-06\0", 11), MX_S_OK, kIso, 2010, 5, 6, 0, 0, 0, 0, 0, kNoZone},
    // Exif form.
    {u"2010:01:31", MX_S_OK, kExif, 2010, 1, 31, 0, 0, 0, 0, 0, kNoZone},
    {u"2010:01:31 10:15:30", MX_S_OK, kExif, 2010, 1, 31, 10, 15, 30, 0, 0, kNoZone},
    {u"2010:01:31 10:15:30 ", MX_S_OK, kExif, 2010, 1, 31, 10, 15, 30, 0, 0, kNoZone},
    {u"2010:1:5 1:2:3", MX_S_OK, kExif, 2010, 1, 5, 1, 2, 3, 0, 0, kNoZone},
    {u"1850:05:06 00:00:00", MX_S_OK, kExif, 1850, 5, 6, 0, 0, 0, 0, 0, kNoZone},
    {u"30827:12:31 23:59:59", MX_E_BADFORMAT},  // a fifth leading digit makes it IPTC
    // IPTC date form.
    {u"20100131", MX_S_OK, kIptcDate, 2010, 1, 31, 0, 0, 0, 0, 0, kNoZone},
    {u"16010101", MX_S_OK, kIptcDate, 1601, 1, 1, 0, 0, 0, 0, 0, kNoZone},
    {u"18500506", MX_S_OK, kIptcDate, 1850, 5, 6, 0, 0, 0, 0, 0, kNoZone},
    // IPTC time form: no year, so 1900-01-01.
    {u"101530+0100", MX_S_OK, kIptcTime, 1900, 1, 1, 10, 15, 30, 0, 3600},
    {u"101530-0530", MX_S_OK, kIptcTime, 1900, 1, 1, 10, 15, 30, 0, -19800},
    {u"000000+0000", MX_S_OK, kIptcTime, 1900, 1, 1, 0, 0, 0, 0, 0},
    {u"235959-2359", MX_S_OK, kIptcTime, 1900, 1, 1, 23, 59, 59, 0, -86340},
    // Found by fuzzing. Field widths come from the digit count, so a short
    // second moves the digits after the sign into the zone hours.
    {u"10529+0100", MX_S_OK, kIptcTime, 1900, 1, 1, 10, 52, 9, 0, 36000},
    {u"20022-53019", MX_E_FAIL},  // zone hours 530: beyond 23:59

    {u"", MX_E_INVALIDARG},
    // Field counts.
    {u"2010-01-31T10", MX_E_BADFORMAT},
    {u"2010-01-31T10+01:00", MX_E_BADFORMAT},  // a zone after the hour alone
    {u"2010-01-31T10:15+01", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:", MX_E_BADFORMAT},
    {u"2010-01-31T10:15Z:00", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30+01", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30+0100", MX_E_BADFORMAT},
    {u"2010:01", MX_E_BADFORMAT},
    {u"2010:01:31 10:15", MX_E_BADFORMAT},
    {u"2010:01:31 10:15:30 5", MX_E_BADFORMAT},
    {u"201001", MX_E_BADFORMAT},
    {u"201001311", MX_E_BADFORMAT},
    {u"101530", MX_E_BADFORMAT},  // an IPTC time needs its zone
    {u"101530+01000", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30Z5", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30+01:00:00", MX_E_BADFORMAT},
    // Fractions.
    {u"2010-01-31T10:15:30.", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30.Z", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30.5.5", MX_E_BADFORMAT},
    {u"2010-01-31T10:15.5Z", MX_E_BADFORMAT},
    {u"2010-01-31T10:15:30.99999999999Z", MX_E_BADFORMAT},  // beyond 32 bits
    // Separators in wrong places.
    {u"2010:01:31  10:15:30", MX_E_BADFORMAT},
    {u"2010:01:31 10:15:30  ", MX_E_BADFORMAT},
    {u"2010:01:31 10:15:30+01:00", MX_E_BADFORMAT},
    {u"2010:01:31T10:15:30", MX_E_BADFORMAT},
    {u"2010-01-31 10:15:30", MX_E_BADFORMAT},
    {u"2010-01-31T10-15-30", MX_E_BADFORMAT},
    {u"2010-01-31Z", MX_E_BADFORMAT},
    {u"2010:01-31", MX_E_BADFORMAT},
    {u"101530+01:00", MX_E_BADFORMAT},
    {u"1015+0100", MX_E_BADFORMAT},
    {u"20100131T101530", MX_E_BADFORMAT},
    {u"-2010", MX_E_BADFORMAT},
    {u":2010", MX_E_BADFORMAT},
    {u"2010--01", MX_E_BADFORMAT},     // empty field
    {u"2010-01-3a", MX_E_BADFORMAT},   // not a number
    {u"2010-01-31x", MX_E_BADFORMAT},  // last character
    {u"  ", MX_E_BADFORMAT},
    // Impossible dates and times.
    {u"2010-02-30", MX_E_FAIL},
    {u"2010-13-01", MX_E_FAIL},
    {u"1900-02-29", MX_E_FAIL},
    {u"2100:02:29", MX_E_FAIL},
    {u"20100230", MX_E_FAIL},
    {u"2010-01-31T24:00:00Z", MX_E_FAIL},
    {u"2010-01-31T10:60:00Z", MX_E_FAIL},
    {u"2010-01-31T10:15:60Z", MX_E_FAIL},
    {u"246000+0000", MX_E_FAIL},
    {u"1600-12-31", MX_E_FAIL},
    {u"0000:00:00 00:00:00", MX_E_FAIL},        // the Exif "unknown" date has year 0
    {u"2010-01-31T10:15:30+24:00", MX_E_FAIL},  // zones end at 23:59
    {u"2010-01-31T10:15:30+01:60", MX_E_FAIL},
    {u"101530+9900", MX_E_FAIL},
};

TEST(TextToTimeValue, AcceptsTheFourFormsAndRefusesTheRest) {
  for (const TextCase& row : kTexts) {
    SCOPED_TRACE(Printable(row.text));
    TimeValue value{123, 456, 789};
    EXPECT_HR(row.code, TextToTimeValue(row.text, value));
    if (row.code != MX_S_OK) {
      EXPECT_EQ(value, TimeValue{}) << "a failure leaves 1970-01-01 00:00:00";
      continue;
    }
    const int64_t seconds = Utc(row.year, row.month, row.day, row.hour, row.minute, row.second);
    EXPECT_EQ(value, (TimeValue{seconds, row.milliseconds, row.zone, row.zoneless}));
    EXPECT_EQ(ParseDateTime(row.text).form, row.form);
  }
}

// A null pointer has its own code, distinct from the MX_E_INVALIDARG of an empty text, but resets
// the output in the same way.
TEST(TextToTimeValue, NullTextIsRefused) {
  TimeValue value{1, 2, 3};
  // The cast gives the argument the type of a text pointer, which a bare nullptr does not have.
  EXPECT_HR(MX_E_POINTER, TextToTimeValue(static_cast<const char16_t*>(nullptr), value));
  EXPECT_EQ(value, TimeValue{});
  EXPECT_HR(MX_S_OK, TextToTimeValue(u"20100131", value));
  EXPECT_EQ(value.seconds, Utc(2010, 1, 31, 0, 0, 0));
}

// Looks at the raw scan before it becomes a TimeValue: zone hours and minutes are unsigned and the
// sign stands apart, so -05:30 is -1, 5 and 30, which TextToTimeValue turns into -(5 * 3600 + 30 *
// 60) = -19800.
TEST(ParseDateTime, ReportsFieldsSignAndForm) {
  const ParsedDateTime iso = ParseDateTime(u"2010-01-31T10:15:30.25-05:30");
  EXPECT_EQ(iso.form, kIso);
  EXPECT_EQ(iso.sign, -1);
  EXPECT_EQ(iso.fields_filled, 9);
  // In field order, with the fraction already scaled to milliseconds (.25 gives 250). The loop
  // runs to kFieldCount, so this array must have at least that many entries.
  const int32_t expected[] = {2010, 1, 31, 10, 15, 30, 250, 5, 30};
  for (int i = 0; i < ParsedDateTime::kFieldCount; ++i) EXPECT_EQ(iso.field[i], expected[i]) << i;

  const ParsedDateTime time = ParseDateTime(u"101530+0100");
  EXPECT_EQ(time.form, kIptcTime);
  EXPECT_EQ(time.sign, 1);
  // The scan leaves the missing year at 0; the 1900-01-01 that the table expects for this form
  // appears only in the result of TextToTimeValue.
  EXPECT_EQ(time.field[ParsedDateTime::kYear], 0);
  EXPECT_EQ(time.field[ParsedDateTime::kHour], 10);
  EXPECT_EQ(time.field[ParsedDateTime::kZoneHours], 1);
  EXPECT_EQ(time.field[ParsedDateTime::kZoneMinutes], 0);

  // Only fields written in the text are counted, although TextToTimeValue accepts this text as the
  // first of May.
  EXPECT_EQ(ParseDateTime(u"2010-05").fields_filled, 2);
  // A sign of 0 means that the text has no zone sign, as opposed to 1 or -1.
  EXPECT_EQ(ParseDateTime(u"2010:01:31 10:15:30").sign, 0);
}

// A direct caller has two exception types to handle: bad_format for a wrong layout and
// bad_num_cast for a field that is empty or not a number. TextToTimeValue reports both as
// MX_E_BADFORMAT, as the table rows for the double space and for 2010--01 show.
TEST(ParseDateTime, ThrowsBadFormatOrBadNumCast) {
  EXPECT_THROW(ParseDateTime(u"2010:01:31  10:15:30"), ConcordNs::bad_format);
  EXPECT_THROW(ParseDateTime(u""), ConcordNs::bad_format);
  EXPECT_THROW(ParseDateTime(u"2010--01"), mxUtilNs::bad_num_cast);
  EXPECT_THROW(ParseDateTime(u"2010-0x-01"), mxUtilNs::bad_num_cast);
  EXPECT_STREQ(ConcordNs::bad_format().what(), "bad exception");
}

// For a refused text the milliseconds are not used; the test expects its own starting value
// instead.
struct SubSecondCase {
  std::u16string_view text;
  bool accepted;
  int32_t milliseconds;
};

// The digits are read as what follows a decimal point, so leading zeros count: 5 is 500 but 005 is
// 5. Digits past the third are dropped, which makes 0009 zero. Blanks, signs and points are
// refused, not skipped.
TEST(SubSecondText, ReadsTheDigitsOfADecimalFraction) {
  const SubSecondCase cases[] = {
      {u"5", true, 500},      {u"45", true, 450}, {u"050", true, 50},  {u"005", true, 5},
      {u"123456", true, 123}, {u"0", true, 0},    {u"999", true, 999}, {u"0009", true, 0},
      {u"", false, 0},        {u" 5", false, 0},  {u"5 ", false, 0},   {u"-5", false, 0},
      {u"+5", false, 0},      {u"5a", false, 0},  {u"0x5", false, 0},  {u"1.5", false, 0},
  };
  for (const SubSecondCase& row : cases) {
    SCOPED_TRACE(Printable(row.text));
    // No accepted text can give -7, so finding it afterwards proves that a refusal left the output
    // alone. This differs from TextToTimeValue, which resets its output on failure.
    int32_t ms = -7;
    EXPECT_EQ(ConcordNs::SubSecondTextToMilliseconds(row.text, ms), row.accepted);
    EXPECT_EQ(ms, row.accepted ? row.milliseconds : -7);
  }
}

// The layout is fixed at six characters, stricter than the ISO zone in the table above: the sign
// and both digits of each number are required, and Z is refused. Hours end at 23 and minutes at
// 59, so the largest zone is 23 * 3600 + 59 * 60 = 86340.
TEST(ExifOffsetText, IsSignHoursColonMinutes) {
  const struct {
    std::u16string_view text;
    bool accepted;
    int32_t zone;
  } cases[] = {
      {u"+02:00", true, 7200}, {u"-05:30", true, -19800}, {u"+00:00", true, 0},
      {u"-00:00", true, 0},    {u"+23:59", true, 86340},  {u"+24:00", false, 0},
      {u"+02:60", false, 0},   {u"02:00", false, 0},      {u"+2:00", false, 0},
      {u"+02:00 ", false, 0},  {u"+0200", false, 0},      {u"+02-00", false, 0},
      {u"   :  ", false, 0},   {u"", false, 0},           {u"+02:0a", false, 0},
      {u"Z", false, 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(Printable(row.text));
    // Accepted zones are whole minutes, so -7 cannot be a result and shows that a refused text
    // wrote nothing.
    int32_t zone = -7;
    EXPECT_EQ(ConcordNs::ExifOffsetToZone(row.text, zone), row.accepted);
    EXPECT_EQ(zone, row.accepted ? row.zone : -7);
  }
}

}  // namespace
