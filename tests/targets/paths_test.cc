// Where OpenCode, Crush and Hermes Agent look for their files, on this system.
#include "targets/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/env.h"
#include "support/temp_home.h"

namespace targets {
namespace {

TEST(PathsTest, XdgConfigRootFollowsTheToolsRule) {
  testsupport::TempHome home;
  EXPECT_EQ(xdgConfigRoot(), home.path(".config"));
  EXPECT_EQ(xdgConfig({"opencode", "opencode.json"}), home.path(".config/opencode/opencode.json"));
  // A relative value counts as unset, as the tools treat it.
  home.setenv("XDG_CONFIG_HOME", "relative/dir");
  EXPECT_EQ(xdgConfigRoot(), home.path(".config"));
  // OpenCode and Crush take it on Windows too.
  home.setenv("XDG_CONFIG_HOME", home.path("elsewhere"));
  EXPECT_EQ(xdgConfigRoot(), home.path("elsewhere"));
}

TEST(PathsTest, HermesHomeIsWhereHermesLooks) {
  static const struct {
    const char* name;
    const char* hermesHome;    // relative to home, or nullptr
    const char* localAppData;  // relative to home, or nullptr
    const char* posixDir;
    const char* windowsDir;
  } cases[] = {
      {"HERMES_HOME", "custom", "lad", "custom", "custom"},
      {"LOCALAPPDATA is for Windows only", nullptr, "lad", ".hermes", "lad/hermes"},
      {"empty HERMES_HOME counts as unset", "", nullptr, ".hermes", "AppData/Local/hermes"},
      {"neither", nullptr, nullptr, ".hermes", "AppData/Local/hermes"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    home.setenvPath("HERMES_HOME", c.hermesHome);
    home.setenvPath("LOCALAPPDATA", c.localAppData);
    EXPECT_EQ(hermesHome(), home.path(platform::IsWindows() ? c.windowsDir : c.posixDir)) << c.name;
  }
}

}  // namespace
}  // namespace targets
