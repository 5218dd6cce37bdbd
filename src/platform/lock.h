// An exclusive advisory lock on a file, which the operating system drops with
// the process that holds it, so a killed run never leaves a stale lock behind.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"

namespace platform {

// Another process held the lock for the whole wait. Recognise it with base::Is.
inline constexpr base::Sentinel ErrLocked{"the lock is held by another process"};

// Told once that another process holds the lock, with its process ID.
using LockWaiting = std::function<void(const std::string& holder)>;

// A held lock: the open lock file, released and closed when the object goes
// away (the file stays). A moved-from or default object holds nothing.
class FileLock {
 public:
  FileLock() = default;
  explicit FileLock(intptr_t handle) : handle_(handle) {}
  FileLock(FileLock&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() { release(); }

  bool held() const { return handle_ != -1; }
  // Releases the lock now. Never fails.
  void release();

 private:
  intptr_t handle_ = -1;
};

// Returns the lock on path, creating the file (0600) when missing, waiting up
// to `wait` while another process holds it; the holder's process ID is then
// written into the file. Fails with ErrLocked, whose message names the
// holder's process ID when the file records one, once the wait ran out; with
// the system's error when the file cannot be opened or locked. waiting, when
// set, is called once when the lock is first found held, with the holder's
// process ID (empty when the file records none). This is the system's lock;
// the program takes locks through CurrentEnv().lockFile.
base::Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait,
                                const LockWaiting& waiting = {});

}  // namespace platform
