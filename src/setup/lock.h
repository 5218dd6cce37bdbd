// One run at a time per user: every run that plans, writes and saves holds the
// lock file in the state directory from its first read to its last write.
#pragma once

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "base/error.h"
#include "platform/lock.h"

namespace setup {

// The held setup lock; it is released when the last copy goes away.
using SetupLock = std::shared_ptr<platform::FileLock>;

// Returns the setup lock, creating the state directory (0700) and its lock
// file "setup.lock" when missing, after waiting up to setupLockWait() for a
// run that holds it. Fails with the state directory's error, or with an
// error carrying platform::ErrLocked: "another harrowind-setup run (process
// <pid>) is changing the setup; try again when it has finished". Errors of
// the lock file are wrapped as "could not lock the setup: <cause>". When
// notice is given and another run holds the lock, one line saying so goes
// there before the wait: "waiting for another harrowind-setup run (process
// <pid>)…".
base::Result<SetupLock> lockSetup(std::ostream* notice = nullptr);

// The same with one try and no wait, for a caller that shows the wait itself
// and tries again.
base::Result<SetupLock> tryLockSetup();

// Returns the process ID that the run holding the setup lock wrote into the
// lock file, or "" when none can be read.
std::string setupLockHolder();

// The longest wait for another run: 30 seconds unless replaced.
std::chrono::milliseconds setupLockWait();

// Replaces the longest wait; for tests only. Returns the previous one.
std::chrono::milliseconds SetSetupLockWaitForTest(std::chrono::milliseconds wait);

}  // namespace setup
