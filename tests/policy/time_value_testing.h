// SPDX-License-Identifier: MIT
// Date-time values in tests: readable GoogleTest output, and broken-down
// times written as a calendar reads them (month 1-12, the full year).
#ifndef CONCORD_TESTS_POLICY_TIME_VALUE_TESTING_H_
#define CONCORD_TESTS_POLICY_TIME_VALUE_TESTING_H_

#include <ostream>

#include "policy/time_value.h"

namespace ConcordNs {

inline void PrintTo(const TimeValue& value, std::ostream* os) {
  *os << "{seconds " << value.seconds << ", ms " << value.milliseconds << ", zone " << value.zone
      << (value.zoneless ? ", zoneless" : "") << "}";
}

inline void PrintTo(const BrokenDownTime& f, std::ostream* os) {
  *os << f.year + 1900 << "-" << f.month + 1 << "-" << f.day << " " << f.hour << ":" << f.minute
      << ":" << f.second << "." << f.milliseconds << " zone " << f.zone
      << (f.zoneless ? " zoneless" : "");
}

}  // namespace ConcordNs

namespace concord_test {

inline ConcordNs::BrokenDownTime Fields(int year, int month, int day, int hour = 0, int minute = 0,
                                        int second = 0, int milliseconds = 0, int zone = 0) {
  ConcordNs::BrokenDownTime fields;
  fields.year = year - 1900;
  fields.month = month - 1;
  fields.day = day;
  fields.hour = hour;
  fields.minute = minute;
  fields.second = second;
  fields.milliseconds = milliseconds;
  fields.zone = zone;
  return fields;
}

}  // namespace concord_test

#endif  // CONCORD_TESTS_POLICY_TIME_VALUE_TESTING_H_
