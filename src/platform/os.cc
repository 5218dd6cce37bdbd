// The system's Env, and the Env in force.
#include "platform/os.h"

#include <atomic>
#include <thread>

#include "platform/env.h"

namespace platform {

namespace {

// Has no fields: it forwards each call to the matching sysfs function or free function, so the one
// instance SystemEnv makes serves the whole process.
class SystemEnvImpl final : public Env {
 public:
  base::Result<std::pair<std::string, FileInfo>> readFileInfo(const std::string& path) override {
    return sysfs::readFileInfo(path);
  }
  base::Result<FileInfo> stat(const std::string& path) override { return sysfs::stat(path); }
  base::Result<FileInfo> lstat(const std::string& path) override { return sysfs::lstat(path); }
  base::Result<std::string> resolveLinks(const std::string& path) override {
    return sysfs::resolveLinks(path);
  }
  base::Result<std::string> readLink(const std::string& path) override {
    return sysfs::readLink(path);
  }
  base::Status mkdirAll(const std::string& path, uint32_t mode) override {
    return sysfs::mkdirAll(path, mode);
  }
  base::Result<FilePtr> createExclusive(const std::string& path, uint32_t mode) override {
    return sysfs::createExclusive(path, mode);
  }
  base::Result<FilePtr> createTemp(const std::string& dir, const std::string& prefix) override {
    return sysfs::createTemp(dir, prefix);
  }
  base::Status rename(const std::string& from, const std::string& to) override {
    return sysfs::rename(from, to);
  }
  base::Status moveNoReplace(const std::string& from, const std::string& to) override {
    return sysfs::moveNoReplace(from, to);
  }
  base::Status remove(const std::string& path) override { return sysfs::remove(path); }
  base::Result<bool> sameContent(const std::string& a, const std::string& b) override {
    return sysfs::sameContent(a, b);
  }
  base::Result<std::vector<std::string>> listDir(const std::string& dir) override {
    return sysfs::listDir(dir);
  }
  UtcTime now() override { return SystemUtc(); }
  void sleepFor(std::chrono::milliseconds duration) override {
    std::this_thread::sleep_for(duration);
  }
  // The default argument is repeated here because defaults on virtual calls come from the static
  // type, so calls through Env& and through this class both get an empty LockWaiting.
  base::Result<FileLock> lockFile(const std::string& path, std::chrono::milliseconds wait,
                                  const LockWaiting& waiting = {}) override {
    return LockFile(path, wait, waiting);
  }
  base::Result<ProcessResult> runProgram(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::string& stdinData,
                                         std::chrono::milliseconds limit) override {
    return RunProgram(program, args, stdinData, limit);
  }
  std::optional<std::string> getenv(std::string_view name) override { return SystemGetenv(name); }
};

// Null means no ScopedEnv is in force, and CurrentEnv then falls back to SystemEnv.
std::atomic<Env*> current{nullptr};

}  // namespace

// The default readFile is built on readFileInfo and drops the info, so a double that overrides
// only readFileInfo serves both; a failure is passed on with its error unchanged.
base::Result<std::string> Env::readFile(const std::string& path) {
  auto r = readFileInfo(path);
  if (!r) return base::Fail(r.error());
  return std::move(r->first);
}

Env& SystemEnv() {
  // Never destroyed: calls may still come from threads that outlive main.
  static Env* const system = new SystemEnvImpl;
  return *system;
}

Env& CurrentEnv() {
  // The acquire load pairs with the guard's release stores, so a reader that sees a newly set Env
  // also sees what was done to it before the guard was made.
  Env* e = current.load(std::memory_order_acquire);
  return e != nullptr ? *e : SystemEnv();
}

// The exchange returns whatever was in force before, so with guards A then B, B's destructor puts
// A back and A's puts back null.
ScopedEnv::ScopedEnv(Env& env) : previous_(current.exchange(&env, std::memory_order_acq_rel)) {}

ScopedEnv::~ScopedEnv() { current.store(previous_, std::memory_order_release); }

// Both go through CurrentEnv, so a ScopedEnv double also controls the clock and variables that
// code reads through these calls.
UtcTime NowUtc() { return CurrentEnv().now(); }

std::optional<std::string> Getenv(std::string_view name) { return CurrentEnv().getenv(name); }

}  // namespace platform
