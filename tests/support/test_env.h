// The one test double of the operating system: the real system, except for
// the calls a test replaces. It is in force from its construction to its end,
// and every file it creates passes its writes, flushes and closes through the
// file hooks below, each given the real file.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace testsupport {

class TestEnv : public platform::EnvWrapper {
 public:
  TestEnv() : EnvWrapper(platform::SystemEnv()), scope_(*this) {}

  // Replacements; an empty one leaves the call to the system.
  std::function<base::Result<std::pair<std::string, platform::FileInfo>>(const std::string&)>
      readFileInfoHook;
  std::function<base::Result<platform::FileInfo>(const std::string&)> statHook;
  std::function<base::Result<platform::FileInfo>(const std::string&)> lstatHook;
  std::function<base::Status(const std::string&, uint32_t)> mkdirAllHook;
  std::function<base::Result<platform::FilePtr>(const std::string&, uint32_t)> createExclusiveHook;
  std::function<base::Result<platform::FilePtr>(const std::string&, const std::string&)>
      createTempHook;
  std::function<base::Status(const std::string&, const std::string&)> renameHook;
  std::function<base::Status(const std::string&, const std::string&)> moveNoReplaceHook;
  std::function<base::Status(const std::string&)> removeHook;
  std::function<platform::UtcTime()> nowHook;
  // Waits; without a hook the double does not wait at all.
  std::function<void(std::chrono::milliseconds)> sleepHook;

  // The steps of a file that was created through this Env, given the real file.
  std::function<base::Status(platform::File&, std::string_view)> appendHook;
  std::function<base::Status(platform::File&, const std::string&)> appendFromHook;
  std::function<base::Status(platform::File&, uint32_t)> setModeHook;
  std::function<base::Status(platform::File&)> syncHook;
  std::function<base::Status(platform::File&)> closeHook;

  // A whole read goes through readFileInfo and its hook.
  base::Result<std::string> readFile(const std::string& path) override {
    return Env::readFile(path);
  }
  base::Result<std::pair<std::string, platform::FileInfo>> readFileInfo(
      const std::string& path) override;
  base::Result<platform::FileInfo> stat(const std::string& path) override;
  base::Result<platform::FileInfo> lstat(const std::string& path) override;
  base::Status mkdirAll(const std::string& path, uint32_t mode) override;
  base::Result<platform::FilePtr> createExclusive(const std::string& path, uint32_t mode) override;
  base::Result<platform::FilePtr> createTemp(const std::string& dir,
                                             const std::string& prefix) override;
  base::Status rename(const std::string& from, const std::string& to) override;
  base::Status moveNoReplace(const std::string& from, const std::string& to) override;
  base::Status remove(const std::string& path) override;
  platform::UtcTime now() override;
  void sleepFor(std::chrono::milliseconds duration) override;

 private:
  base::Result<platform::FilePtr> wrap(base::Result<platform::FilePtr> made);

  platform::ScopedEnv scope_;
};

}  // namespace testsupport
