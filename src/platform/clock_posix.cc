// The system clock's time in UTC.
#include <time.h>

#include "platform/clock.h"

namespace platform {

// Splits the realtime clock's seconds into UTC calendar fields with gmtime_r, and keeps the
// nanoseconds within that second as they are.
UtcTime SystemUtc() {
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm{};
  time_t secs = ts.tv_sec;
  gmtime_r(&secs, &tm);
  // struct tm counts years from 1900 and months from 0, so tm_mon 0 becomes month 1.
  return UtcTime{tm.tm_year + 1900,
                 tm.tm_mon + 1,
                 tm.tm_mday,
                 tm.tm_hour,
                 tm.tm_min,
                 tm.tm_sec,
                 static_cast<int64_t>(ts.tv_nsec)};
}

}  // namespace platform
