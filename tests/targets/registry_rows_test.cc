// Every registry row says everything a front end needs about its tool, and
// the location variables it declares are the ones that move its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"
#include "setup/config.h"
#include "support/temp_home.h"
#include "targets/registry.h"

namespace targets {
namespace {

bool under(const std::string& path, const std::string& dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (path[dir.size()] == '/' || path[dir.size()] == '\\');
}

TEST(RegistryRowsTest, EveryRowIsComplete) {
  testsupport::TempHome home;
  std::set<std::string> ids;
  for (const ToolSpec& t : All()) {
    SCOPED_TRACE(t.id);
    EXPECT_FALSE(t.id.empty());
    EXPECT_EQ(t.id.find_first_of(" ,ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    EXPECT_TRUE(ids.insert(t.id).second) << "the ID is taken";
    EXPECT_EQ(*ids.rbegin(), t.id) << "rows go in ascending ID order";
    EXPECT_FALSE(t.name.empty());
    EXPECT_FALSE(t.note.empty());
    ASSERT_TRUE(t.detect && t.files && t.home);
    // A tool that takes models can give its saved key back to the refresh;
    // only such a tool can find the models itself.
    EXPECT_EQ(static_cast<bool>(t.key), t.kind == KindModels);
    if (t.kind == KindWebOnly) {
      EXPECT_EQ(t.discovery, Discovery::ListWritten);
    }
    for (const std::string& v : t.locationVariables) {
      EXPECT_FALSE(v.empty());
      EXPECT_EQ(v.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_"), std::string::npos) << v;
    }
    EXPECT_TRUE(under(t.home(), home.home())) << t.home();
    const std::vector<ConfigFile> files = t.files();
    EXPECT_FALSE(files.empty());
    for (const ConfigFile& f : files) {
      EXPECT_TRUE(f.apply) << f.path;
      EXPECT_TRUE(under(f.path, home.home())) << f.path;
    }
  }
}

TEST(RegistryRowsTest, DeclaredVariablesAreTheOnesThatMoveTheFiles) {
  if (platform::IsWindows()) {
    GTEST_SKIP() << "Devin and VS Code keep their files under APPDATA on Windows";
  }
  testsupport::TempHome home;
  // Every declared variable names its own folder outside the home.
  const std::string moved = platform::DirName(home.home()) + "/moved";
  for (const std::string& v : LocationVariables()) home.setenv(v, moved + "/" + v + "/x");
  for (const ToolSpec& t : All()) {
    SCOPED_TRACE(t.id);
    auto placed = [&](const std::string& path) {
      if (t.locationVariables.empty()) return under(path, home.home());
      for (const std::string& v : t.locationVariables) {
        const std::string dir = moved + "/" + v;
        if (path == dir || under(path, dir)) return true;
      }
      return false;
    };
    EXPECT_TRUE(placed(t.home())) << t.home();
    for (const ConfigFile& f : t.files()) EXPECT_TRUE(placed(f.path)) << f.path;
  }
}

TEST(RegistryRowsTest, LocationListsComeFromTheRows) {
  const std::vector<std::string> all = setup::locationVariables();
  EXPECT_EQ(all.front(), "XDG_CONFIG_HOME");  // the program's own configuration root
  EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size()) << "each once";
  for (const ToolSpec& t : All()) {
    for (const std::string& v : t.locationVariables) {
      EXPECT_NE(std::find(all.begin(), all.end(), v), all.end()) << t.id << ": " << v;
    }
  }

  // The test home clears them all, so that no test reaches a real user's files.
  testsupport::TempHome outer;
  for (const std::string& v : all) outer.setenv(v, outer.path("leak"));
  {
    testsupport::TempHome inner;
    for (const std::string& v : all) {
      // Windows keeps its application folders, inside the test's home.
      auto got = platform::Getenv(v);
      EXPECT_TRUE(!got || under(*got, inner.home())) << v << "=" << *got;
    }
  }
}

}  // namespace
}  // namespace targets
