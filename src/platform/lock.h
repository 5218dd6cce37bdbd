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

// A held lock: the open lock file. -1 when nothing is held.
struct FileLock {
  intptr_t handle = -1;
};

// Returns the lock on path, creating the file (0600) when missing, waiting up
// to `wait` while another process holds it; the holder's process ID is then
// written into the file. Fails with ErrLocked, whose message names the
// holder's process ID when the file records one, once the wait ran out; with
// the system's error when the file cannot be opened or locked. waiting, when
// set, is called once when the lock is first found held, with the holder's
// process ID (empty when the file records none).
base::Result<FileLock> LockFile(const std::string& path, std::chrono::milliseconds wait,
                                const std::function<void(const std::string& holder)>& waiting = {});

// Releases the lock and closes the file; the file stays. Never fails.
void UnlockFile(FileLock& lock);

}  // namespace platform
