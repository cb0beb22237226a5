// SPDX-License-Identifier: MIT
// Readable GoogleTest output for date-time values.
#ifndef CONCORD_TESTS_POLICY_TIME_VALUE_PRINTER_H_
#define CONCORD_TESTS_POLICY_TIME_VALUE_PRINTER_H_

#include <ostream>

#include "policy/time_value.h"

namespace ConcordNs {

// Lets GoogleTest print both time types in failure messages: it finds PrintTo by
// argument-dependent lookup, so the overloads must stay in ConcordNs, and the broken-down one
// undoes the stored offsets, turning year 110, month 0 into 2010-1.
inline void PrintTo(const TimeValue& value, std::ostream* os) {
  *os << "{seconds " << value.seconds << ", ms " << value.milliseconds << ", zone " << value.zone
      << "}";
}

inline void PrintTo(const BrokenDownTime& f, std::ostream* os) {
  *os << f.year + 1900 << "-" << f.month + 1 << "-" << f.day << " " << f.hour << ":" << f.minute
      << ":" << f.second << "." << f.milliseconds << " zone " << f.zone;
}

}  // namespace ConcordNs

#endif  // CONCORD_TESTS_POLICY_TIME_VALUE_PRINTER_H_
