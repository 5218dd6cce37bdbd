// The current UTC time, with a replaceable source for tests; the system's own
// clock is read in clock_posix.cc and clock_windows.cc.
#include "platform/clock.h"

#include <mutex>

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
  return SystemUtc();
}

void SetClockForTest(std::function<UtcTime()> clock) {
  std::lock_guard<std::mutex> lock(clockMu);
  clockOverride() = std::move(clock);
}

}  // namespace platform
