// The test double of the operating system.
#include "support/test_env.h"

namespace testsupport {

namespace {

// A file whose steps go through the double's hooks.
class HookedFile final : public platform::File {
 public:
  HookedFile(TestEnv& env, platform::FilePtr real) : env_(env), real_(std::move(real)) {}

  const std::string& path() const override { return real_->path(); }
  base::Status append(std::string_view data) override {
    return env_.appendHook ? env_.appendHook(*real_, data) : real_->append(data);
  }
  base::Status appendFrom(const std::string& from) override {
    return env_.appendFromHook ? env_.appendFromHook(*real_, from) : real_->appendFrom(from);
  }
  base::Status setMode(uint32_t mode) override {
    return env_.setModeHook ? env_.setModeHook(*real_, mode) : real_->setMode(mode);
  }
  base::Status sync() override { return env_.syncHook ? env_.syncHook(*real_) : real_->sync(); }
  base::Status close() override {
    if (closed_) return {};
    closed_ = true;
    return env_.closeHook ? env_.closeHook(*real_) : real_->close();
  }

 private:
  TestEnv& env_;
  platform::FilePtr real_;  // closes itself at the end whatever a hook did
  bool closed_ = false;
};

}  // namespace

base::Result<platform::FilePtr> TestEnv::wrap(base::Result<platform::FilePtr> made) {
  if (!made) return made;
  return platform::FilePtr(new HookedFile(*this, std::move(*made)));
}

base::Result<std::pair<std::string, platform::FileInfo>> TestEnv::readFileInfo(
    const std::string& path) {
  return readFileInfoHook ? readFileInfoHook(path) : target().readFileInfo(path);
}

base::Result<platform::FileInfo> TestEnv::stat(const std::string& path) {
  return statHook ? statHook(path) : target().stat(path);
}

base::Result<platform::FileInfo> TestEnv::lstat(const std::string& path) {
  return lstatHook ? lstatHook(path) : target().lstat(path);
}

base::Status TestEnv::mkdirAll(const std::string& path, uint32_t mode) {
  return mkdirAllHook ? mkdirAllHook(path, mode) : target().mkdirAll(path, mode);
}

base::Result<platform::FilePtr> TestEnv::createExclusive(const std::string& path, uint32_t mode) {
  return wrap(createExclusiveHook ? createExclusiveHook(path, mode)
                                  : target().createExclusive(path, mode));
}

base::Result<platform::FilePtr> TestEnv::createTemp(const std::string& dir,
                                                    const std::string& prefix) {
  return wrap(createTempHook ? createTempHook(dir, prefix) : target().createTemp(dir, prefix));
}

base::Status TestEnv::rename(const std::string& from, const std::string& to) {
  return renameHook ? renameHook(from, to) : target().rename(from, to);
}

base::Status TestEnv::moveNoReplace(const std::string& from, const std::string& to) {
  return moveNoReplaceHook ? moveNoReplaceHook(from, to) : target().moveNoReplace(from, to);
}

base::Status TestEnv::remove(const std::string& path) {
  return removeHook ? removeHook(path) : target().remove(path);
}

platform::UtcTime TestEnv::now() { return nowHook ? nowHook() : target().now(); }

void TestEnv::sleepFor(std::chrono::milliseconds duration) {
  if (sleepHook) sleepHook(duration);
}

}  // namespace testsupport
