// SPDX-License-Identifier: MIT
// Date texts: every input byte becomes one UTF-16 code unit. Any text that
// reads as a date must format back, in each of the four forms, into a text
// that reads as the same value (as far as that form keeps it); the
// sub-second text must do the same for its milliseconds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "concord/concord.h"
#include "policy/date_time_format.h"
#include "policy/date_time_parser.h"
#include "policy/time_value.h"

namespace {

using ConcordNs::BrokenDownTime;
using ConcordNs::TimeValue;

void Check(bool condition) {
  if (!condition) std::abort();
}

TimeValue Read(const std::u16string& text) {
  TimeValue value;
  Check(ConcordNs::TextToTimeValue(text, value) == MX_S_OK);
  return value;
}

void CheckRoundTrips(const TimeValue& value) {
  Check(value.milliseconds >= 0 && value.milliseconds <= 999);
  BrokenDownTime fields;
  Check(ConcordNs::TimeValueToFields(value, fields));
  TimeValue again;
  Check(ConcordNs::FieldsToTimeValue(fields, again));
  Check(again == value);

  // XMP keeps everything, a missing zone included.
  Check(Read(ConcordNs::FormatXmpDate(fields)) == value);

  // Exif keeps the clock time, without fraction or zone.
  Check(Read(ConcordNs::FormatExifDate(fields)) == (TimeValue{value.seconds, 0, 0, true}));

  // The IPTC date keeps the day; the IPTC time keeps the time of day and the
  // zone (+0000 for none), on 1900-01-01.
  const int64_t second_of_day = (value.seconds % 86400 + 86400) % 86400;
  const TimeValue date = Read(ConcordNs::FormatIptcDate(fields));
  Check(date == (TimeValue{value.seconds - second_of_day, 0, 0, true}));
  const int64_t first_day = ConcordNs::DaysFromCivil(1900, 1, 1) * 86400;
  const TimeValue time = Read(ConcordNs::FormatIptcTime(fields));
  Check(time == (TimeValue{first_day + second_of_day, 0, value.zone}));

  const std::u16string sub_seconds = ConcordNs::FormatSubSeconds(value.milliseconds);
  int32_t ms = -1;
  Check(sub_seconds.size() == 3);
  Check(ConcordNs::SubSecondTextToMilliseconds(sub_seconds, ms) && ms == value.milliseconds);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(data, data + size);

  TimeValue value{42, 42, 42};
  const int32_t result = ConcordNs::TextToTimeValue(text, value);
  if (result == MX_S_OK) {
    CheckRoundTrips(value);
  } else {
    Check(result == MX_E_INVALIDARG || result == MX_E_BADFORMAT || result == MX_E_FAIL);
    Check(value == TimeValue{});
  }

  int32_t ms = -1;
  if (ConcordNs::SubSecondTextToMilliseconds(text, ms)) {
    Check(ms >= 0 && ms <= 999);
    int32_t again = -1;
    Check(ConcordNs::SubSecondTextToMilliseconds(ConcordNs::FormatSubSeconds(ms), again));
    Check(again == ms);
  }
  return 0;
}
