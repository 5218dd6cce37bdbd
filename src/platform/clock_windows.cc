// The system clock's time in UTC.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/clock.h"

namespace platform {

UtcTime SystemUtc() {
  FILETIME ft;
  GetSystemTimePreciseAsFileTime(&ft);
  SYSTEMTIME st;
  FileTimeToSystemTime(&ft, &st);
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // The file time counts 100 ns steps; the seconds come from SYSTEMTIME.
  const int64_t nanos = static_cast<int64_t>(ticks % 10000000) * 100;
  return UtcTime{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nanos};
}

}  // namespace platform
