// SPDX-License-Identifier: MIT
// The zone comes from the C library's standard-time offset, not from a
// conversion of the current instant, so the season never changes it.
#include "policy/system_time.h"

#include <chrono>
#include <ctime>
#include <mutex>

namespace ConcordNs {

namespace {

// tzset() rewrites the C library's zone state (the zone name it keeps and
// the timezone variable) on every call when TZ is unset, so two requests
// asking at once raced on it; they take turns here.
std::mutex& ZoneLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

int32_t SystemZoneOffset() noexcept {
  std::lock_guard hold(ZoneLock());
  tzset();
  // timezone counts seconds west of UTC.
  return static_cast<int32_t>(-timezone);
}

TimeValue CurrentUtcTime() noexcept {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const int64_t ms = std::chrono::floor<std::chrono::milliseconds>(since_epoch).count();
  TimeValue value;
  value.seconds = ms / 1000 - (ms % 1000 < 0 ? 1 : 0);
  value.milliseconds = static_cast<int32_t>(ms - value.seconds * 1000);
  value.zone = 0;
  return value;
}

}  // namespace ConcordNs
