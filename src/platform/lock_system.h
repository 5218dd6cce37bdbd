// The system calls under the lock's waiting loop (lock.cc), defined in
// lock_posix.cc and lock_windows.cc.
#pragma once

#include <cstdint>
#include <string>

#include "base/error.h"

namespace platform::syslock {

// Opens (creating, 0600) the lock file; fails for anything but a regular file.
base::Result<intptr_t> open(const std::string& path);

enum class Attempt { Taken, Busy };

// Tries once to take the lock on the open file; fails with the system's error.
base::Result<Attempt> tryLock(intptr_t handle, const std::string& path);

// Returns the process ID that the holder wrote at the start, or an empty text.
std::string holder(intptr_t handle);

// Writes our process ID at the start of the file, as well as it can.
void writeOwnId(intptr_t handle);

// Releases a held lock (when held) and closes the file.
void close(intptr_t handle, bool held);

}  // namespace platform::syslock
