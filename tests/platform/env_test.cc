// Path arithmetic and the configuration roots off Windows.
#include "platform/env.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/temp_home.h"

namespace platform {
namespace {

TEST(EnvTest, PathArithmetic) {
  // Empty parts are dropped and separators collapse where parts meet, so "/a/", "", "/b" and "c"
  // give "/a/b/c".
  EXPECT_EQ(JoinPath({"/a/", "", "/b", "c"}), "/a/b/c");
  static const struct {
    const char* name;
    const char* path;
    const char* dir;
    const char* base;
  } cases[] = {
      {"nested", "/a/b/c.json", "/a/b", "c.json"},
      {"root file", "/c.json", "/", "c.json"},
      {"bare name", "c.json", ".", "c.json"},
  };
  // DirName gives "." for a bare name and keeps "/" for a file at the root.
  for (const auto& c : cases) {
    EXPECT_EQ(DirName(c.path), c.dir) << c.name;
    EXPECT_EQ(BaseName(c.path), c.base) << c.name;
  }
}

TEST(EnvTest, XdgConfigHomeCountsOnlyWhenAbsolute) {
  testsupport::TempHome home;
  EXPECT_EQ(ConfigDir(), home.path(".config"));
  EXPECT_EQ(LocalAppData(), home.path("AppData/Local"));
  // A relative XDG_CONFIG_HOME is ignored and the default under the home stays, while an absolute
  // one is used as written.
  home.setenv("XDG_CONFIG_HOME", "relative/dir");
  EXPECT_EQ(ConfigDir(), home.path(".config"));
  home.setenv("XDG_CONFIG_HOME", "/elsewhere");
  EXPECT_EQ(ConfigDir(), "/elsewhere");
}

TEST(EnvTest, TempHomeRestoresVariables) {
  auto before = Getenv("HOME");
  ASSERT_TRUE(Setenv("HARROWIND_KEY", "sk-secret"));
  {
    testsupport::TempHome home;
    // Inside its scope TempHome clears unrelated variables, and HOME points at its own directory.
    EXPECT_EQ(Getenv("HARROWIND_KEY"), std::nullopt);
    EXPECT_EQ(HomeDir(), home.home());
  }
  EXPECT_EQ(Getenv("HARROWIND_KEY"), "sk-secret");
  EXPECT_EQ(Getenv("HOME"), before);
  // Unset afterwards so later tests see the variable absent.
  ASSERT_TRUE(Unsetenv("HARROWIND_KEY"));
}

}  // namespace
}  // namespace platform
