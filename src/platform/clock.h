// The current time, replaceable in tests.
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

struct UtcTime {
  int year, month, day, hour, minute, second;
  int64_t nanos;  // 0..999999999
};

// Returns the current time in UTC with nanoseconds.
UtcTime NowUtc();

// Returns the system clock's time in UTC, whatever SetClockForTest holds;
// defined per system.
UtcTime SystemUtc();

// Replaces the clock for tests; an empty function restores the real one.
void SetClockForTest(std::function<UtcTime()> clock);

}  // namespace platform
