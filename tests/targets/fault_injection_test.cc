// A write that fails part way, whether a full disk, a failed flush or a failed
// rename, at every step of the backup and the replace: the user's file keeps
// its old bytes, and no temporary file or partial backup is left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "support/temp_home.h"
#include "targets/files.h"
#include "targets/target.h"

namespace targets {
namespace {

inline constexpr base::Sentinel ErrNoSpace{"no space left on device"};

struct FilesGuard {
  platform::FileOps previous;
  explicit FilesGuard(platform::FileOps ops)
      : previous(platform::SetFilesForTest(std::move(ops))) {}
  ~FilesGuard() { platform::SetFilesForTest(std::move(previous)); }
};

base::Error noSpace() { return base::FromSentinel(ErrNoSpace); }

// Real operations where the changing call numbered failAt (from 1) fails: a
// write puts half its bytes on disk first, as a disk that fills up does; a
// close still releases the handle. calls counts every changing call.
platform::FileOps failingAt(int failAt, std::shared_ptr<int> calls) {
  platform::FileOps real = platform::RealFileOps();
  platform::FileOps ops = real;
  auto hit = [failAt, calls] { return ++*calls == failAt; };
  ops.mkdirAll = [real, hit](const std::string& p, uint32_t m) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.mkdirAll(p, m);
  };
  ops.createExclusive = [real, hit](const std::string& p,
                                    uint32_t m) -> base::Result<platform::Handle> {
    if (hit()) return base::Fail(noSpace());
    return real.createExclusive(p, m);
  };
  ops.createTemp = [real, hit](const std::string& d, const std::string& prefix)
      -> base::Result<std::pair<platform::Handle, std::string>> {
    if (hit()) return base::Fail(noSpace());
    return real.createTemp(d, prefix);
  };
  ops.write = [real, hit](platform::Handle h, const std::string& data) -> base::Status {
    if (hit()) {
      (void)real.write(h, data.substr(0, data.size() / 2));
      return base::Fail(noSpace());
    }
    return real.write(h, data);
  };
  ops.chmod = [real, hit](platform::Handle h, uint32_t m) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.chmod(h, m);
  };
  ops.sync = [real, hit](platform::Handle h) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.sync(h);
  };
  ops.close = [real, hit](platform::Handle h) -> base::Status {
    if (hit()) {
      (void)real.close(h);
      return base::Fail(noSpace());
    }
    return real.close(h);
  };
  ops.rename = [real, hit](const std::string& from, const std::string& to) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.rename(from, to);
  };
  ops.moveNoReplace = [real, hit](const std::string& from, const std::string& to) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.moveNoReplace(from, to);
  };
  return ops;
}

TEST(FaultInjectionTest, BackupAndReplaceFailingAtAnyStepKeepOldBytesAndLeaveNoTemporary) {
  static const struct {
    const char* name;
    std::optional<std::string> old;
  } cases[] = {
      {"existing file", std::string("# user settings\nmodel = \"mine\"\n\xef\xbb\xbf\r\n", 34)},
      {"empty file", std::string()},
      {"missing file", std::nullopt},
  };
  const std::string fresh(64 * 1024, 'n');
  for (const auto& c : cases) {
    int steps = 0;
    for (int failAt = 1;; ++failAt) {
      testsupport::TempHome home;
      if (c.old) home.write("tool/config.toml", *c.old, 0640);
      auto calls = std::make_shared<int>(0);
      Outcome out;
      {
        FilesGuard guard(failingAt(failAt, calls));
        out =
            write({edit{Change{home.path("tool/config.toml"), "update"}, fresh, std::nullopt}}, "");
      }
      if (*calls < failAt) {
        // Every step has had its failure; this run went through.
        ASSERT_FALSE(out.error) << c.name;
        EXPECT_EQ(home.read("tool/config.toml"), fresh) << c.name;
        break;
      }
      ++steps;
      const std::string at = std::string(c.name) + ", failing step " + std::to_string(failAt);
      ASSERT_TRUE(out.error) << at;
      EXPECT_TRUE(base::Is(*out.error, ErrNoSpace)) << at << ": " << out.error->Message();
      EXPECT_TRUE(out.result.Changes.empty()) << at;
      EXPECT_EQ(home.read("tool/config.toml"), c.old) << at;
      if (c.old) {
        EXPECT_EQ(home.mode("tool/config.toml"), 0640) << at;
      }
      for (const std::string& name : home.list("tool")) {
        EXPECT_NE(name.rfind(".harrowind-", 0), 0u) << at << ": temporary " << name << " left";
        if (name.find(".harrowind-backup-") != std::string::npos) {
          // A backup that stays is whole.
          EXPECT_EQ(home.read("tool/" + name), c.old) << at << ": " << name;
        }
      }
      if (HasFatalFailure()) return;
    }
    // Backup: temporary, write, bits, flush, close, final name; replace:
    // folder, temporary, write, bits, flush, close, rename.
    EXPECT_GE(steps, c.old ? 10 : 6) << c.name;
  }
}

}  // namespace
}  // namespace targets
