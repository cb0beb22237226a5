// SPDX-License-Identifier: MIT
// Calendar conversion against the C library's UTC calendar and by day-by-day
// walks at the limits, time arithmetic, and the system zone and clock with
// TZ set by the test.
#include "policy/time_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "policy/system_time.h"
#include "policy/time_value_testing.h"

namespace {

using ConcordNs::BrokenDownTime;
using ConcordNs::FieldsToTimeValue;
using ConcordNs::TimeValue;
using ConcordNs::TimeValueToFields;

using concord_test::Fields;

// Checks the conversions between broken-down fields and counted seconds against independent
// references: timegm here, and a date stepped one day at a time further down. The fields go
// straight into std::tm because they share its conventions, years from 1900 and months from 0,
// which Fields produces from calendar numbers. Milliseconds and zone are left out, so the result
// reads the fields as UTC whatever zone they carry. The zone tests change the process-wide TZ
// through ScopedTz, which restores it before the next row runs.
int64_t Utc(const BrokenDownTime& fields) {
  std::tm tm{};
  tm.tm_year = fields.year;
  tm.tm_mon = fields.month;
  tm.tm_mday = fields.day;
  tm.tm_hour = fields.hour;
  tm.tm_min = fields.minute;
  tm.tm_sec = fields.second;
  return static_cast<int64_t>(timegm(&tm));
}

TEST(TimeValue, FieldsAgreeWithTheUtcCalendarAndRoundTrip) {
  // The first two rows are the ends of the accepted range. 1900 is no leap year and 2000 is one,
  // so the rows around the end of February cover both century rules.
  const BrokenDownTime cases[] = {
      Fields(1601, 1, 1),
      Fields(30827, 12, 31, 23, 59, 59, 999),
      Fields(1970, 1, 1),
      Fields(1969, 12, 31, 23, 59, 59),
      Fields(1900, 2, 28, 12),
      Fields(1900, 3, 1),
      Fields(2000, 2, 29, 23, 59, 59),
      Fields(2000, 3, 1),
      Fields(2010, 1, 31, 10, 15, 30, 500, 3600),
      Fields(1850, 5, 6),
      Fields(9999, 12, 31, 23, 59, 59),
  };
  for (const BrokenDownTime& fields : cases) {
    SCOPED_TRACE(testing::Message() << fields.year + 1900 << "-" << fields.month + 1 << "-"
                                    << fields.day << " " << fields.hour);
    TimeValue value;
    ASSERT_TRUE(FieldsToTimeValue(fields, value));
    // Utc ignores the zone, so the row with zone 3600 shows that seconds count the local reading
    // 10:15:30, with the offset carried beside them and not subtracted.
    EXPECT_EQ(value.seconds, Utc(fields));
    EXPECT_EQ(value.milliseconds, fields.milliseconds);
    EXPECT_EQ(value.zone, fields.zone);
    BrokenDownTime back;
    ASSERT_TRUE(TimeValueToFields(value, back));
    EXPECT_EQ(back, fields);
  }
  EXPECT_EQ(ConcordNs::DaysFromCivil(1970, 1, 1), 0);
}

// Walks day by day through stretches around the limits and the century
// years, checking that each next day is the calendar's next date.
TEST(TimeValue, ConsecutiveDaysFollowTheCalendar) {
  const int stretches[][2] = {
      {1601, 1602}, {1899, 1901}, {1999, 2001}, {2099, 2100}, {30826, 30827}};
  for (const auto& stretch : stretches) {
    TimeValue value;
    ASSERT_TRUE(FieldsToTimeValue(Fields(stretch[0], 1, 1), value));
    int year = stretch[0], month = 1, day = 1;
    while (year <= stretch[1]) {
      BrokenDownTime fields;
      ASSERT_TRUE(TimeValueToFields(value.seconds, 0, fields));
      ASSERT_EQ(fields, Fields(year, month, day)) << year << "-" << month << "-" << day;
      TimeValue again;
      ASSERT_TRUE(FieldsToTimeValue(fields, again));
      ASSERT_EQ(again.seconds, value.seconds);
      // The expected date comes from DaysInMonth, so its leap rule is tested along with the
      // conversion: in February 1900 day 29 exceeds 28 and becomes 1 March, while in 2000 it
      // stays.
      if (++day > ConcordNs::DaysInMonth(year, month)) {
        day = 1;
        if (++month > 12) month = 1, ++year;
      }
      // After the last day of 30827 this steps beyond the calendar, but the loop ends before that
      // value is converted.
      value.seconds += 86400;
    }
  }
  EXPECT_EQ(ConcordNs::DaysInMonth(1900, 2), 28);
  EXPECT_EQ(ConcordNs::DaysInMonth(2000, 2), 29);
  EXPECT_EQ(ConcordNs::DaysInMonth(2010, 13), 0);
}

TEST(TimeValue, InvalidFieldsAreRefused) {
  // The extreme years are stored directly because Fields subtracts 1900: the smallest int would
  // overflow there, and the largest would no longer be the largest.
  BrokenDownTime huge_year = Fields(2010, 1, 1);
  huge_year.year = std::numeric_limits<int32_t>::max();
  BrokenDownTime tiny_year = Fields(2010, 1, 1);
  tiny_year.year = std::numeric_limits<int32_t>::min();
  const BrokenDownTime cases[] = {
      Fields(1600, 12, 31, 23, 59, 59),
      Fields(30828, 1, 1),
      Fields(2010, 0, 1),
      Fields(2010, 13, 1),
      Fields(2010, 1, 0),
      Fields(2010, 1, 32),
      Fields(2010, 4, 31),
      Fields(2010, 2, 29),
      Fields(1900, 2, 29),
      Fields(2100, 2, 29),
      Fields(2000, 2, 30),
      Fields(2010, 1, 1, 24),
      Fields(2010, 1, 1, -1),
      Fields(2010, 1, 1, 0, 60),
      Fields(2010, 1, 1, 0, 0, 60),
      Fields(2010, 1, 1, 0, 0, 0, 1000),
      Fields(2010, 1, 1, 0, 0, 0, -1),
      huge_year,
      tiny_year,
  };
  for (const BrokenDownTime& fields : cases) {
    // Recognisable values in the output show that a refused conversion leaves it untouched.
    TimeValue value{1, 2, 3};
    EXPECT_FALSE(FieldsToTimeValue(fields, value))
        << fields.year + 1900 << "-" << fields.month + 1 << "-" << fields.day;
    EXPECT_EQ(value, (TimeValue{1, 2, 3}));
  }
}

TEST(TimeValue, SecondsOutsideTheCalendarAreRefused) {
  TimeValue first, last;
  ASSERT_TRUE(FieldsToTimeValue(Fields(1601, 1, 1), first));
  ASSERT_TRUE(FieldsToTimeValue(Fields(30827, 12, 31, 23, 59, 59), last));
  const BrokenDownTime untouched = Fields(2010, 1, 1);
  for (const int64_t seconds :
       {first.seconds - 1, last.seconds + 1, std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max()}) {
    BrokenDownTime fields = untouched;
    EXPECT_FALSE(TimeValueToFields(seconds, 0, fields)) << seconds;
    EXPECT_EQ(fields, untouched);
  }
  BrokenDownTime fields;
  EXPECT_FALSE(TimeValueToFields(last.seconds, 1000, fields));  // carries past the end
  // One millisecond before the first second borrows from it and lands in 1600.
  EXPECT_FALSE(TimeValueToFields(first.seconds, -1, fields));
  // Carrying 2147483 whole seconds onto the largest int64_t would overflow, so this must be
  // refused without wrapping into a valid date.
  EXPECT_FALSE(TimeValueToFields(std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<int32_t>::max(), fields));
}

TEST(TimeValue, MillisecondsOutsideASecondCarry) {
  BrokenDownTime fields;
  ASSERT_TRUE(TimeValueToFields(0, 1500, fields));
  EXPECT_EQ(fields, Fields(1970, 1, 1, 0, 0, 1, 500));
  ASSERT_TRUE(TimeValueToFields(0, -1, fields));
  // The carry rounds down: -1 ms is second -1 plus 999 ms, never a negative millisecond field.
  EXPECT_EQ(fields, Fields(1969, 12, 31, 23, 59, 59, 999));
}

TEST(TimeValue, AddTimeCarriesMillisecondsAndKeepsTheZone) {
  TimeValue a{100, 600, 3600};
  ConcordNs::AddTime(a, TimeValue{5, 700, -7200});
  // 600 + 700 is 1300 ms, so 300 stay and one second carries: 100 + 5 + 1 = 106. The added value's
  // zone of -7200 has no effect.
  EXPECT_EQ(a, (TimeValue{106, 300, 3600}));
  ConcordNs::AddTime(a, TimeValue{0, 700, 0});
  EXPECT_EQ(a, (TimeValue{107, 0, 3600}));
  ConcordNs::AddTime(a, TimeValue{-7, -1, 0});
  // 0 - 1 ms borrows a second: 107 - 7 - 1 = 99, with 999 ms left.
  EXPECT_EQ(a, (TimeValue{99, 999, 3600}));

  // A value without a zone stays without one.
  TimeValue zoneless{100, 0, 0, true};
  ConcordNs::AddTime(zoneless, TimeValue{5, 700, 3600});
  EXPECT_EQ(zoneless, (TimeValue{105, 700, 0, true}));

  TimeValue big{std::numeric_limits<int64_t>::max(), 999, 0};
  ConcordNs::AddTime(big, TimeValue{std::numeric_limits<int64_t>::max(), 999, 0});
  // The sum stops at the largest value instead of wrapping to a negative time.
  EXPECT_EQ(big.seconds, std::numeric_limits<int64_t>::max());
}

TEST(TimeValue, ZonesAreReexpressedAndTruncatedToMinutes) {
  const TimeValue utc{36000, 250, 0};
  EXPECT_EQ(ConcordNs::InZone(utc, 3600), (TimeValue{39600, 250, 3600}));
  // The old offset comes off before the new one goes on: 39600 - 3600 = 36000 UTC, then 36000 -
  // 19800 = 16200.
  EXPECT_EQ(ConcordNs::InZone(TimeValue{39600, 0, 3600}, -19800), (TimeValue{16200, 0, -19800}));
  // A value without a zone counts as UTC; the result has the zone.
  EXPECT_EQ(ConcordNs::InZone(TimeValue{36000, 250, 0, true}, 3600), (TimeValue{39600, 250, 3600}));
  // Truncation is toward zero, so -19830 loses its 30 seconds and does not become -19860.
  EXPECT_EQ(ConcordNs::WholeMinutes(-19830), -19800);
  EXPECT_EQ(ConcordNs::WholeMinutes(19859), 19800);
  EXPECT_EQ(ConcordNs::WholeMinutes(-59), 0);
}

// Sets TZ for one test and puts the previous setting back.
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    // The text is copied because setenv may invalidate the pointer getenv returned. An empty
    // optional means TZ was unset, which differs from set but empty.
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", value, 1);
    tzset();
  }
  ~ScopedTz() {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps its own parsed zone, so it has to reread TZ after the restore too.
    tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST(SystemTime, ZoneOffsetIsTheStandardOffsetEastPositive) {
  // POSIX TZ offsets count west as positive, the reverse of the expected values: "YST+5:30" is -(5
  // * 3600 + 30 * 60) = -19800.
  const struct {
    const char* tz;
    int32_t offset;
  } cases[] = {
      {"UTC0", 0},
      {"XST-1", 3600},
      {"YST+5:30", -19800},
      {"NPT-5:45", 20700},
      // Daylight saving rules are present but never applied.
      {"CET-1CEST,M3.5.0,M10.5.0/3", 3600},
      {"EST+5EDT,M3.2.0,M11.1.0", -18000},
  };
  for (const auto& row : cases) {
    ScopedTz tz(row.tz);
    EXPECT_EQ(ConcordNs::SystemZoneOffset(), row.offset) << row.tz;
  }
}

TEST(SystemTime, CurrentUtcTimeIsTheSystemClock) {
  // Readings on both sides of the call allow for the second turning over during the test.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const TimeValue now = ConcordNs::CurrentUtcTime();
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(now.seconds, before);
  EXPECT_LE(now.seconds, after);
  EXPECT_GE(now.milliseconds, 0);
  EXPECT_LE(now.milliseconds, 999);
  EXPECT_EQ(now.zone, 0);
}

}  // namespace
