// The lock on Windows: LockFileEx on one byte far past the end of the lock
// file. Windows locks are mandatory for the bytes they cover, so the byte is
// one nobody reads, and the holder's process ID at the start stays readable.
// The system drops the lock with the handle, also when the process is killed.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/lock_system.h"
#include "platform/wide_windows.h"

namespace platform::syslock {

namespace {

constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62

base::Error systemError(const std::string& what, const std::string& path, DWORD err) {
  return base::New(what + " " + path + ": " + SystemMessage(err));
}

HANDLE toHandle(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

base::Result<intptr_t> open(const std::string& path) {
  HANDLE h =
      CreateFileW(LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return base::Fail(systemError("open", path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION bi{};
  if (!GetFileInformationByHandle(h, &bi) ||
      (bi.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
      GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    return base::Fail("open " + path + ": not a regular file");
  }
  return reinterpret_cast<intptr_t>(h);
}

base::Result<Attempt> tryLock(intptr_t handle, const std::string& path) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  if (LockFileEx(toHandle(handle), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at)) {
    return Attempt::Taken;
  }
  const DWORD err = GetLastError();
  if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) return Attempt::Busy;
  return base::Fail(systemError("lock", path, err));
}

std::string holder(intptr_t handle) {
  char buf[32] = {};
  OVERLAPPED at{};
  DWORD n = 0;
  if (!ReadFile(toHandle(handle), buf, sizeof buf - 1, &n, &at)) return "";
  std::string out;
  for (DWORD i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) out.push_back(buf[i]);
  return out;
}

void writeOwnId(intptr_t handle) {
  HANDLE h = toHandle(handle);
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\n";
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h)) {
    DWORD n = 0;
    (void)WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &n, nullptr);
  }
}

void close(intptr_t handle, bool held) {
  HANDLE h = toHandle(handle);
  if (held) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    (void)UnlockFileEx(h, 0, 1, 0, &at);
  }
  CloseHandle(h);
}

}  // namespace platform::syslock
