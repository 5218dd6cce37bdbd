// The current time.
#pragma once

#include <cstdint>

namespace platform {

struct UtcTime {
  int year, month, day, hour, minute, second;
  int64_t nanos;  // 0..999999999
};

// Returns the current time in UTC with nanoseconds, as the Env in force
// (platform/os.h) reads it.
UtcTime NowUtc();

// Returns the system clock's time in UTC; defined per system.
UtcTime SystemUtc();

}  // namespace platform
