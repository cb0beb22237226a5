// SPDX-License-Identifier: MIT
// The two readings of the computer's clock that the date rules need.
#ifndef CONCORD_POLICY_SYSTEM_TIME_H_
#define CONCORD_POLICY_SYSTEM_TIME_H_

#include <cstdint>

#include "policy/time_value.h"

namespace ConcordNs {

// The computer's standard offset from UTC in seconds, east positive, as the
// C library sees it (TZ, else the system's zone). Daylight saving is never
// added. Reads TZ afresh on every call.
int32_t SystemZoneOffset() noexcept;

// The system clock as UTC clock time with its milliseconds, zone 0.
TimeValue CurrentUtcTime() noexcept;

}  // namespace ConcordNs

#endif  // CONCORD_POLICY_SYSTEM_TIME_H_
