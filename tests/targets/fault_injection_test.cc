// A write that fails part way, whether a full disk, a failed flush or a failed
// rename, at every step of the backup and the replace: the user's file keeps
// its old bytes, and no temporary file or partial backup is left behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/os.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/files.h"
#include "targets/target.h"

namespace targets {
namespace {

inline constexpr base::Sentinel ErrNoSpace{"no space left on device"};

base::Error noSpace() { return base::FromSentinel(ErrNoSpace); }

// Sets env up so that the changing call numbered failAt (from 1) fails: a
// write puts half its bytes on disk first, as a disk that fills up does; a
// close still releases the handle. calls counts every changing call.
void failingAt(testsupport::TestEnv& env, int failAt, std::shared_ptr<int> calls) {
  platform::Env& real = platform::SystemEnv();
  auto hit = [failAt, calls] { return ++*calls == failAt; };
  env.mkdirAllHook = [&real, hit](const std::string& p, uint32_t m) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.mkdirAll(p, m);
  };
  env.createExclusiveHook = [&real, hit](const std::string& p,
                                         uint32_t m) -> base::Result<platform::FilePtr> {
    if (hit()) return base::Fail(noSpace());
    return real.createExclusive(p, m);
  };
  env.createTempHook = [&real, hit](const std::string& d,
                                    const std::string& prefix) -> base::Result<platform::FilePtr> {
    if (hit()) return base::Fail(noSpace());
    return real.createTemp(d, prefix);
  };
  env.appendHook = [hit](platform::File& f, std::string_view data) -> base::Status {
    if (hit()) {
      (void)f.append(data.substr(0, data.size() / 2));
      return base::Fail(noSpace());
    }
    return f.append(data);
  };
  env.setModeHook = [hit](platform::File& f, uint32_t m) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return f.setMode(m);
  };
  env.syncHook = [hit](platform::File& f) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return f.sync();
  };
  env.closeHook = [hit](platform::File& f) -> base::Status {
    if (hit()) {
      (void)f.close();
      return base::Fail(noSpace());
    }
    return f.close();
  };
  env.renameHook = [&real, hit](const std::string& from, const std::string& to) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.rename(from, to);
  };
  env.moveNoReplaceHook = [&real, hit](const std::string& from,
                                       const std::string& to) -> base::Status {
    if (hit()) return base::Fail(noSpace());
    return real.moveNoReplace(from, to);
  };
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
        testsupport::TestEnv env;
        failingAt(env, failAt, calls);
        out = write(
            {FileEdit{Change{home.path("tool/config.toml"), "update"}, fresh, std::nullopt}}, "");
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
      EXPECT_TRUE(out.result.changes.empty()) << at;
      EXPECT_EQ(home.read("tool/config.toml"), c.old) << at;
      if (c.old) {
        if (testsupport::kPermissionBits) {
          EXPECT_EQ(home.mode("tool/config.toml"), 0640) << at;
        }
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
