// SPDX-License-Identifier: MIT
// The four formatters and the sub-second text over zones of 0, east, west
// and with minutes, with and without milliseconds; every formatted text must
// read back to the value it came from.
#include "policy/date_time_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "concord/concord.h"
#include "policy/date_time_parser.h"
#include "policy/time_value.h"
#include "policy/time_value_testing.h"
#include "support/result_assert.h"

namespace {

using ConcordNs::BrokenDownTime;
using ConcordNs::TimeValue;

using concord_test::Fields;

// Fields that name no zone.
BrokenDownTime Zoneless(BrokenDownTime fields) {
  fields.zoneless = true;
  return fields;
}

struct FormatCase {
  BrokenDownTime fields;
  std::u16string_view exif, iptc_date, iptc_time, xmp;
};

const FormatCase kFormats[] = {
    {Fields(2010, 1, 31, 8, 15, 30, 0, 0), u"2010:01:31 08:15:30", u"20100131", u"081530+0000",
     u"2010-01-31T08:15:30Z"},
    {Fields(2010, 1, 31, 8, 15, 30, 0, -19800), u"2010:01:31 08:15:30", u"20100131", u"081530-0530",
     u"2010-01-31T08:15:30-05:30"},
    {Fields(2010, 1, 31, 10, 15, 30, 500, 7200), u"2010:01:31 10:15:30", u"20100131",
     u"101530+0200", u"2010-01-31T10:15:30.500+02:00"},
    {Fields(1999, 12, 31, 23, 59, 59, 5, 50400), u"1999:12:31 23:59:59", u"19991231",
     u"235959+1400", u"1999-12-31T23:59:59.005+14:00"},
    {Fields(2004, 2, 29, 0, 0, 0, 50, 20700), u"2004:02:29 00:00:00", u"20040229", u"000000+0545",
     u"2004-02-29T00:00:00.050+05:45"},
    {Fields(1601, 1, 1, 0, 0, 0, 0, -43200), u"1601:01:01 00:00:00", u"16010101", u"000000-1200",
     u"1601-01-01T00:00:00-12:00"},
    {Fields(1850, 5, 6, 1, 2, 3, 999, -570 * 60), u"1850:05:06 01:02:03", u"18500506",
     u"010203-0930", u"1850-05-06T01:02:03.999-09:30"},
    // The year has as many digits as it needs.
    {Fields(30827, 12, 31, 23, 59, 59, 999, 0), u"30827:12:31 23:59:59", u"308271231",
     u"235959+0000", u"30827-12-31T23:59:59.999Z"},
    // Seconds of a zone below a whole minute are not written, but the sign is.
    {Fields(2010, 1, 31, 8, 15, 30, 0, -59), u"2010:01:31 08:15:30", u"20100131", u"081530-0000",
     u"2010-01-31T08:15:30-00:00"},
    // A value without a zone: XMP writes no designator, IPTC (whose time
    // always has a zone) +0000.
    {Zoneless(Fields(2010, 1, 31, 23, 15, 30, 250, 0)), u"2010:01:31 23:15:30", u"20100131",
     u"231530+0000", u"2010-01-31T23:15:30.250"},
};

TEST(DateTimeFormat, WritesEachForm) {
  for (const FormatCase& row : kFormats) {
    SCOPED_TRACE(std::string(row.xmp.begin(), row.xmp.end()));
    EXPECT_EQ(ConcordNs::FormatExifDate(row.fields), row.exif);
    EXPECT_EQ(ConcordNs::FormatIptcDate(row.fields), row.iptc_date);
    EXPECT_EQ(ConcordNs::FormatIptcTime(row.fields), row.iptc_time);
    EXPECT_EQ(ConcordNs::FormatXmpDate(row.fields), row.xmp);
  }
}

// What each form keeps of a value, read back through TextToTimeValue. Years
// of five digits have no readable text form, so those rows are left out.
TEST(DateTimeFormat, FormattedTextsReadBack) {
  for (const FormatCase& row : kFormats) {
    if (row.fields.year + 1900 > 9999) continue;
    SCOPED_TRACE(std::string(row.xmp.begin(), row.xmp.end()));
    TimeValue full;
    ASSERT_TRUE(ConcordNs::FieldsToTimeValue(row.fields, full));
    const int32_t minutes_zone = ConcordNs::WholeMinutes(full.zone);
    const int64_t day_start = full.seconds - (full.seconds % 86400 + 86400) % 86400;

    TimeValue read;
    ASSERT_HR(MX_S_OK, ConcordNs::TextToTimeValue(ConcordNs::FormatXmpDate(row.fields), read));
    EXPECT_EQ(read, (TimeValue{full.seconds, full.milliseconds, minutes_zone, full.zoneless}));

    // The Exif date and the IPTC date name no zone.
    ASSERT_HR(MX_S_OK, ConcordNs::TextToTimeValue(ConcordNs::FormatExifDate(row.fields), read));
    EXPECT_EQ(read, (TimeValue{full.seconds, 0, 0, true}));

    ASSERT_HR(MX_S_OK, ConcordNs::TextToTimeValue(ConcordNs::FormatIptcDate(row.fields), read));
    EXPECT_EQ(read, (TimeValue{day_start, 0, 0, true}));

    TimeValue time_of_day;
    ASSERT_HR(MX_S_OK,
              ConcordNs::TextToTimeValue(ConcordNs::FormatIptcTime(row.fields), time_of_day));
    TimeValue iptc = read;
    ConcordNs::AddTime(
        iptc, TimeValue{time_of_day.seconds - ConcordNs::DaysFromCivil(1900, 1, 1) * 86400, 0, 0});
    EXPECT_EQ(iptc.seconds, full.seconds);
    EXPECT_EQ(time_of_day.zone, minutes_zone);
  }
}

// The offset tag's text reads back as the zone it was made from, in whole
// minutes.
TEST(DateTimeFormat, ExifOffsetsReadBackAsTheirZone) {
  struct {
    int32_t zone;
    std::u16string_view text;
  } rows[] = {{0, u"+00:00"},      {7200, u"+02:00"},   {-18000, u"-05:00"},
              {20700, u"+05:45"},  {-34200, u"-09:30"}, {50400, u"+14:00"},
              {-43200, u"-12:00"}, {86340, u"+23:59"},  {7259, u"+02:00"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.zone);
    EXPECT_EQ(ConcordNs::FormatExifOffset(row.zone), row.text);
    int32_t zone = 1;
    ASSERT_TRUE(ConcordNs::ExifOffsetToZone(row.text, zone));
    EXPECT_EQ(zone, ConcordNs::WholeMinutes(row.zone));
  }
}

TEST(DateTimeFormat, SubSecondsAreThreeFractionDigits) {
  EXPECT_EQ(ConcordNs::FormatSubSeconds(0), u"000");
  EXPECT_EQ(ConcordNs::FormatSubSeconds(5), u"005");
  EXPECT_EQ(ConcordNs::FormatSubSeconds(50), u"050");
  EXPECT_EQ(ConcordNs::FormatSubSeconds(250), u"250");
  EXPECT_EQ(ConcordNs::FormatSubSeconds(999), u"999");
  EXPECT_EQ(ConcordNs::FormatSubSeconds(-1), u"000");
  EXPECT_EQ(ConcordNs::FormatSubSeconds(1000), u"999");
  for (int32_t ms = 0; ms < 1000; ++ms) {
    int32_t read = -1;
    ASSERT_TRUE(ConcordNs::SubSecondTextToMilliseconds(ConcordNs::FormatSubSeconds(ms), read));
    ASSERT_EQ(read, ms);
  }
}

}  // namespace
