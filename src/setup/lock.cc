// The setup lock: an OS lock on a file beside setup.json, so that two runs
// never interleave their reads and writes of the same files.
#include "setup/lock.h"

#include <atomic>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "setup/state.h"

namespace setup {

namespace {

std::atomic<int64_t> waitMs{30000};

}  // namespace

std::chrono::milliseconds setupLockWait() { return std::chrono::milliseconds(waitMs.load()); }

std::chrono::milliseconds SetSetupLockWaitForTest(std::chrono::milliseconds wait) {
  return std::chrono::milliseconds(waitMs.exchange(wait.count()));
}

namespace {

// Returns the lock file's path; the state directory's error when it has none.
base::Result<std::string> lockPath() {
  auto state = statePath();
  if (!state) return base::Fail(state.error());
  return platform::JoinPath({platform::DirName(*state), "setup.lock"});
}

// Returns the process ID the holder wrote at the start of the file, or "".
std::string holderIn(const std::string& path) {
  std::string pid;
  if (auto text = platform::CurrentEnv().readFile(path)) {
    for (char c : *text) {
      if (c < '0' || c > '9') break;
      pid.push_back(c);
    }
  }
  return pid;
}

// Names the run holding the lock: "another harrowind-setup run", with
// " (process <pid>)" when its process ID is known.
std::string otherRun(const std::string& pid) {
  std::string who = "another harrowind-setup run";
  if (!pid.empty()) who += " (process " + pid + ")";
  return who;
}

base::Result<SetupLock> lockFor(std::chrono::milliseconds wait, std::ostream* notice) {
  auto path = lockPath();
  if (!path) return base::Fail(path.error());
  const std::string dir = platform::DirName(*path);
  if (auto s = platform::CurrentEnv().mkdirAll(dir, 0700); !s) return base::Fail(s.error());
  const auto waiting = [notice](const std::string& holder) {
    *notice << "waiting for " << otherRun(holder) << "\u2026" << std::endl;
  };
  auto held = platform::CurrentEnv().lockFile(
      *path, wait, notice ? platform::LockWaiting(waiting) : platform::LockWaiting());
  if (!held) {
    if (!base::Is(held.error(), platform::ErrLocked)) {
      return base::Fail(base::Wrap("could not lock the setup", std::move(held.error())));
    }
    // The holder wrote its process ID into the file.
    return base::Fail(base::WithIdentity(
        platform::ErrLocked,
        otherRun(holderIn(*path)) + " is changing the setup; try again when it has finished"));
  }
  return std::make_shared<platform::FileLock>(std::move(*held));
}

}  // namespace

base::Result<SetupLock> lockSetup(std::ostream* notice) { return lockFor(setupLockWait(), notice); }

base::Result<SetupLock> tryLockSetup() { return lockFor(std::chrono::milliseconds(0), nullptr); }

std::string setupLockHolder() {
  auto path = lockPath();
  return path ? holderIn(*path) : std::string();
}

}  // namespace setup
