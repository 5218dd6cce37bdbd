// Files another program holds for a moment, on every system through the
// operating-system double: the step is tried again before it counts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

#include "platform/fs.h"
#include "platform/os.h"
#include "support/temp_home.h"
#include "support/test_env.h"
#include "targets/files.h"

namespace targets {
namespace {

inline constexpr base::Sentinel ErrInjected{"injected failure"};

base::Status injected() { return base::Fail(base::FromSentinel(ErrInjected)); }

bool anyTempLeft(const testsupport::TempHome& home, const std::string& dir) {
  for (const std::string& name : home.list(dir)) {
    if (name.rfind(".harrowind-", 0) == 0) return true;
  }
  return false;
}

base::Status heldBriefly(const std::string& what) {
  return base::Fail(base::WithIdentity(platform::ErrInUse, what + ": the file is in use"));
}

// Another program (a scanner, an indexer, a sync client) holds the file for a
// moment: the step is tried again for about two seconds before it counts, and
// the message then names the user's file, not our temporary.
TEST(WriteFileTest, AFileHeldForAMomentIsWaitedFor) {
  static const struct {
    const char* name;
    int holds;  // failed attempts before the other program lets go
    bool written;
  } cases[] = {
      {"free at once", 0, true},
      {"let go after three attempts", 3, true},
      {"let go at the last attempt", 9, true},
      {"held throughout", 1000, false},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    home.write("cfg/config.toml", "old", 0644);
    const std::string path = home.path("cfg/config.toml");
    int attempts = 0;
    std::chrono::milliseconds waited{0};
    base::Status s;
    {
      testsupport::TestEnv env;
      env.sleepHook = [&](std::chrono::milliseconds d) { waited += d; };
      env.renameHook = [&](const std::string& from, const std::string& to) -> base::Status {
        if (attempts++ < c.holds) return heldBriefly("rename " + from + " " + to);
        return platform::SystemEnv().rename(from, to);
      };
      s = WriteFile(path, "new", 0600);
    }
    EXPECT_EQ(home.read("cfg/config.toml"), c.written ? "new" : "old") << c.name;
    EXPECT_FALSE(anyTempLeft(home, "cfg")) << c.name;
    if (c.written) {
      EXPECT_TRUE(s) << c.name << ": " << s.error().Message();
      EXPECT_EQ(attempts, c.holds + 1) << c.name;
      continue;
    }
    ASSERT_FALSE(s) << c.name;
    EXPECT_TRUE(base::Is(s.error(), platform::ErrInUse)) << c.name;
    EXPECT_EQ(s.error().Message(), path + " is in use by another program") << c.name;
    EXPECT_EQ(attempts, 10) << c.name;
    EXPECT_GE(waited, std::chrono::milliseconds(1500)) << c.name;
    EXPECT_LE(waited, std::chrono::milliseconds(3000)) << c.name;
  }
}

TEST(ReadSnapshotTest, AFileHeldForAMomentIsReadOnceFree) {
  testsupport::TempHome home;
  home.write("config.json", "{}");
  const std::string path = home.path("config.json");
  static const struct {
    const char* name;
    int holds;
    bool read;
  } cases[] = {
      {"let go after two attempts", 2, true},
      {"held throughout", 1000, false},
  };
  for (const auto& c : cases) {
    int attempts = 0;
    testsupport::TestEnv env;
    env.readFileInfoHook =
        [&](const std::string& p) -> base::Result<std::pair<std::string, platform::FileInfo>> {
      if (attempts++ < c.holds) return base::Fail(heldBriefly("open " + p).error());
      return platform::SystemEnv().readFileInfo(p);
    };
    auto snap = ReadSnapshot(path);
    auto bytes = ReadFile(path);
    if (c.read) {
      ASSERT_TRUE(snap) << c.name;
      EXPECT_TRUE(snap->exists) << c.name;
      EXPECT_EQ(snap->data, "{}") << c.name;
      ASSERT_TRUE(bytes) << c.name;
      continue;
    }
    // Never taken for a missing file, which would be planned as new.
    ASSERT_FALSE(snap) << c.name;
    EXPECT_EQ(snap.error().Message(), path + " is in use by another program") << c.name;
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_TRUE(base::Is(bytes.error(), platform::ErrInUse)) << c.name;
  }
}

// A rename that fails for another reason is not tried again.
TEST(WriteFileTest, OtherFailuresAreNotRetried) {
  testsupport::TempHome home;
  home.write("c.json", "old");
  int attempts = 0;
  testsupport::TestEnv env;
  env.renameHook = [&](const std::string&, const std::string&) {
    ++attempts;
    return injected();
  };
  auto s = WriteFile(home.path("c.json"), "new", 0600);
  ASSERT_FALSE(s);
  EXPECT_TRUE(base::Is(s.error(), ErrInjected));
  EXPECT_EQ(attempts, 1);
}

}  // namespace
}  // namespace targets
