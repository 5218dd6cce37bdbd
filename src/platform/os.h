// The one seam between the program and the operating system: files, the
// clock, locks, other programs and the environment. The program calls the
// Env in force; tests put a double of their own in its place for a scope.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/lock.h"
#include "platform/process.h"

namespace platform {

class Env {
 public:
  virtual ~Env() = default;

  // Files (see platform/fs.h for what each call does).
  virtual base::Result<std::string> readFile(const std::string& path);
  virtual base::Result<std::pair<std::string, FileInfo>> readFileInfo(const std::string& path) = 0;
  virtual base::Result<FileInfo> stat(const std::string& path) = 0;
  virtual base::Result<FileInfo> lstat(const std::string& path) = 0;
  virtual base::Result<std::string> resolveLinks(const std::string& path) = 0;
  virtual base::Result<std::string> readLink(const std::string& path) = 0;
  virtual base::Status mkdirAll(const std::string& path, uint32_t mode) = 0;
  virtual base::Result<FilePtr> createExclusive(const std::string& path, uint32_t mode) = 0;
  virtual base::Result<FilePtr> createTemp(const std::string& dir, const std::string& prefix) = 0;
  virtual base::Status rename(const std::string& from, const std::string& to) = 0;
  virtual base::Status moveNoReplace(const std::string& from, const std::string& to) = 0;
  virtual base::Status remove(const std::string& path) = 0;
  virtual base::Result<bool> sameContent(const std::string& a, const std::string& b) = 0;
  virtual base::Result<std::vector<std::string>> listDir(const std::string& dir) = 0;

  // The clock, and waiting.
  virtual UtcTime now() = 0;
  virtual void sleepFor(std::chrono::milliseconds duration) = 0;

  // Locks (see platform/lock.h).
  virtual base::Result<FileLock> lockFile(const std::string& path, std::chrono::milliseconds wait,
                                          const LockWaiting& waiting = {}) = 0;

  // Other programs (see platform/process.h).
  virtual base::Result<ProcessResult> runProgram(const std::string& program,
                                                 const std::vector<std::string>& args,
                                                 const std::string& stdinData,
                                                 std::chrono::milliseconds limit) = 0;

  // The environment: a variable's value, or nullopt when it is not present.
  virtual std::optional<std::string> getenv(std::string_view name) = 0;
};

// Returns the operating system itself. It lives as long as the process.
Env& SystemEnv();

// Returns the Env in force: the system's, or the one a ScopedEnv put there.
Env& CurrentEnv();

// An Env that passes every call on to another; a double derives from it and
// replaces only the calls it is about.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : target_(target) {}
  Env& target() const { return target_; }

  base::Result<std::string> readFile(const std::string& path) override {
    return target_.readFile(path);
  }
  base::Result<std::pair<std::string, FileInfo>> readFileInfo(const std::string& path) override {
    return target_.readFileInfo(path);
  }
  base::Result<FileInfo> stat(const std::string& path) override { return target_.stat(path); }
  base::Result<FileInfo> lstat(const std::string& path) override { return target_.lstat(path); }
  base::Result<std::string> resolveLinks(const std::string& path) override {
    return target_.resolveLinks(path);
  }
  base::Result<std::string> readLink(const std::string& path) override {
    return target_.readLink(path);
  }
  base::Status mkdirAll(const std::string& path, uint32_t mode) override {
    return target_.mkdirAll(path, mode);
  }
  base::Result<FilePtr> createExclusive(const std::string& path, uint32_t mode) override {
    return target_.createExclusive(path, mode);
  }
  base::Result<FilePtr> createTemp(const std::string& dir, const std::string& prefix) override {
    return target_.createTemp(dir, prefix);
  }
  base::Status rename(const std::string& from, const std::string& to) override {
    return target_.rename(from, to);
  }
  base::Status moveNoReplace(const std::string& from, const std::string& to) override {
    return target_.moveNoReplace(from, to);
  }
  base::Status remove(const std::string& path) override { return target_.remove(path); }
  base::Result<bool> sameContent(const std::string& a, const std::string& b) override {
    return target_.sameContent(a, b);
  }
  base::Result<std::vector<std::string>> listDir(const std::string& dir) override {
    return target_.listDir(dir);
  }
  UtcTime now() override { return target_.now(); }
  void sleepFor(std::chrono::milliseconds duration) override { target_.sleepFor(duration); }
  base::Result<FileLock> lockFile(const std::string& path, std::chrono::milliseconds wait,
                                  const LockWaiting& waiting = {}) override {
    return target_.lockFile(path, wait, waiting);
  }
  base::Result<ProcessResult> runProgram(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const std::string& stdinData,
                                         std::chrono::milliseconds limit) override {
    return target_.runProgram(program, args, stdinData, limit);
  }
  std::optional<std::string> getenv(std::string_view name) override { return target_.getenv(name); }

 private:
  Env& target_;
};

// Puts env in force until the guard goes away, then the one before it. The
// guard's owner keeps env alive that long; guards nest and end in reverse.
class ScopedEnv {
 public:
  explicit ScopedEnv(Env& env);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace platform
