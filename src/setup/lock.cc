// The setup lock: an OS lock on a file beside setup.json, so that two runs
// never interleave their reads and writes of the same files.
#include "setup/lock.h"

#include <atomic>

#include "platform/env.h"
#include "platform/fs.h"
#include "setup/state.h"

namespace setup {

namespace {

std::atomic<int64_t> waitMs{30000};

}  // namespace

std::chrono::milliseconds setupLockWait() { return std::chrono::milliseconds(waitMs.load()); }

std::chrono::milliseconds SetSetupLockWaitForTest(std::chrono::milliseconds wait) {
  return std::chrono::milliseconds(waitMs.exchange(wait.count()));
}

base::Result<setupLock> lockSetup(std::ostream* notice) {
  auto state = statePath();
  if (!state) return base::Fail(state.error());
  const std::string dir = platform::DirName(*state);
  if (auto s = platform::Files().mkdirAll(dir, 0700); !s) return base::Fail(s.error());
  const std::string path = platform::JoinPath({dir, "setup.lock"});
  const auto waiting = [notice](const std::string& holder) {
    std::string who = "another harrowind-setup run";
    if (!holder.empty()) who += " (process " + holder + ")";
    *notice << "waiting for " << who << "\u2026" << std::endl;
  };
  auto held = platform::LockFile(path, setupLockWait(),
                                 notice ? std::function<void(const std::string&)>(waiting)
                                        : std::function<void(const std::string&)>());
  if (!held) {
    if (!base::Is(held.error(), platform::ErrLocked)) {
      return base::Fail(base::Wrap("could not lock the setup", std::move(held.error())));
    }
    // The holder wrote its process ID into the file.
    std::string pid;
    if (auto text = platform::Files().readFile(path)) {
      for (char c : *text) {
        if (c < '0' || c > '9') break;
        pid.push_back(c);
      }
    }
    std::string who = "another harrowind-setup run";
    if (!pid.empty()) who += " (process " + pid + ")";
    return base::Fail(base::WithIdentity(
        platform::ErrLocked, who + " is changing the setup; try again when it has finished"));
  }
  return setupLock(new platform::FileLock(*held), [](platform::FileLock* l) {
    platform::UnlockFile(*l);
    delete l;
  });
}

}  // namespace setup
