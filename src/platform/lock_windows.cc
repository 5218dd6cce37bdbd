// The lock on Windows: LockFileEx on one byte far past the end of the lock
// file. Windows locks are mandatory for the bytes they cover, so the byte is
// one nobody reads, and the holder's process ID at the start stays readable.
// The system drops the lock with the handle, also when the process is killed.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <thread>

#include "platform/lock.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kPoll{50};
constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62

base::Error systemError(const std::string& what, const std::string& path, DWORD err) {
  return base::New(what + " " + path + ": " + SystemMessage(err));
}

bool tryLock(HANDLE h) {
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// Returns the process ID that the holder wrote, or an empty text.
std::string holder(HANDLE h) {
  char buf[32] = {};
  OVERLAPPED at{};
  DWORD n = 0;
  if (!ReadFile(h, buf, sizeof buf - 1, &n, &at)) return "";
  std::string out;
  for (DWORD i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) out.push_back(buf[i]);
  return out;
}

}  // namespace

base::Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait,
                                const std::function<void(const std::string& holder)>& waiting) {
  HANDLE h =
      CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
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
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  while (!tryLock(h)) {
    const DWORD err = GetLastError();
    if (err != ERROR_LOCK_VIOLATION && err != ERROR_IO_PENDING) {
      CloseHandle(h);
      return base::Fail(systemError("lock", path, err));
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string pid = holder(h);
      CloseHandle(h);
      std::string message = "another process";
      if (!pid.empty()) message += " (process " + pid + ")";
      return base::Fail(base::WithIdentity(ErrLocked, message + " holds " + path));
    }
    if (waiting && !told) {
      told = true;
      waiting(holder(h));
    }
    std::this_thread::sleep_for(kPoll);
  }
  // Best effort: the ID only makes the waiting run's message clearer.
  const std::string pid = std::to_string(GetCurrentProcessId()) + "\n";
  LARGE_INTEGER zero{};
  if (SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) && SetEndOfFile(h)) {
    DWORD n = 0;
    (void)WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &n, nullptr);
  }
  return FileLock{static_cast<intptr_t>(reinterpret_cast<uintptr_t>(h))};
}

void UnlockFile(FileLock& lock) {
  if (lock.handle < 0) return;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(lock.handle));
  OVERLAPPED at{};
  at.OffsetHigh = kLockOffsetHigh;
  (void)UnlockFileEx(h, 0, 1, 0, &at);
  CloseHandle(h);
  lock.handle = -1;
}

}  // namespace platform
