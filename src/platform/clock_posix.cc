// The current UTC time from the system clock, with a replaceable source for tests.
#include <time.h>

#include <mutex>

#include "platform/clock.h"

namespace platform {

namespace {

std::mutex clockMu;
std::function<UtcTime()>& clockOverride() {
  static std::function<UtcTime()> fn;
  return fn;
}

}  // namespace

UtcTime NowUtc() {
  {
    std::lock_guard<std::mutex> lock(clockMu);
    if (clockOverride()) return clockOverride()();
  }
  struct timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm{};
  time_t secs = ts.tv_sec;
  gmtime_r(&secs, &tm);
  return UtcTime{tm.tm_year + 1900,
                 tm.tm_mon + 1,
                 tm.tm_mday,
                 tm.tm_hour,
                 tm.tm_min,
                 tm.tm_sec,
                 static_cast<int64_t>(ts.tv_nsec)};
}

void SetClockForTest(std::function<UtcTime()> clock) {
  std::lock_guard<std::mutex> lock(clockMu);
  clockOverride() = std::move(clock);
}

}  // namespace platform
