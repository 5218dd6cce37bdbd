// The lock's waiting loop, the same on every system; the system calls under
// it are in lock_posix.cc and lock_windows.cc.
#include "platform/lock.h"

#include <thread>

#include "platform/lock_system.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kPoll{50};

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = other.handle_;
    other.handle_ = -1;
  }
  return *this;
}

void FileLock::release() {
  if (handle_ == -1) return;
  syslock::close(handle_, true);
  handle_ = -1;
}

base::Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait,
                                const LockWaiting& waiting) {
  auto opened = syslock::open(path);
  if (!opened) return base::Fail(opened.error());
  const intptr_t h = *opened;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  for (;;) {
    auto attempt = syslock::tryLock(h, path);
    if (!attempt) {
      syslock::close(h, false);
      return base::Fail(attempt.error());
    }
    if (*attempt == syslock::Attempt::Taken) break;
    if (std::chrono::steady_clock::now() >= deadline) {
      const std::string pid = syslock::holder(h);
      syslock::close(h, false);
      std::string message = "another process";
      if (!pid.empty()) message += " (process " + pid + ")";
      return base::Fail(base::WithIdentity(ErrLocked, message + " holds " + path));
    }
    if (waiting && !told) {
      told = true;
      waiting(syslock::holder(h));
    }
    std::this_thread::sleep_for(kPoll);
  }
  // Best effort: the ID only makes the waiting run's message clearer.
  syslock::writeOwnId(h);
  return FileLock(h);
}

}  // namespace platform
