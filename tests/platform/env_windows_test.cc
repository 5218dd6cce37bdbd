// Path arithmetic and the configuration roots on Windows: drive letters,
// "\\server\share" volumes, "\" joins, and the per-user application folders.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/env.h"
#include "support/temp_home.h"

namespace platform {
namespace {

TEST(EnvWindowsTest, PathArithmetic) {
  EXPECT_EQ(JoinPath({"C:\\a\\", "", "\\b", "c"}), "C:\\a\\b\\c");
  // Forward slashes inside a part stay as written; only the joints use "\".
  EXPECT_EQ(JoinPath({"C:\\a", "b/c"}), "C:\\a\\b/c");
  static const struct {
    const char* name;
    const char* path;
    const char* dir;
    const char* base;
  } cases[] = {
      {"nested", "C:\\a\\b\\c.json", "C:\\a\\b", "c.json"},
      {"forward slashes", "C:/a/b/c.json", "C:/a/b", "c.json"},
      {"root file", "C:\\c.json", "C:\\", "c.json"},
      {"drive-relative", "C:c.json", "C:", "c.json"},
      {"share", "\\\\server\\share\\dir\\c.json", "\\\\server\\share\\dir", "c.json"},
      {"share root file", "\\\\server\\share\\c.json", "\\\\server\\share\\", "c.json"},
      {"doubled separators", "C:\\a\\\\c.json", "C:\\a", "c.json"},
      {"bare name", "c.json", ".", "c.json"},
  };
  // DirName keeps a root's separator: "C:\c.json" gives "C:\" and a share root keeps its trailing
  // "\". A drive-relative name keeps "C:", and doubled separators collapse.
  for (const auto& c : cases) {
    EXPECT_EQ(DirName(c.path), c.dir) << c.name;
    EXPECT_EQ(BaseName(c.path), c.base) << c.name;
  }
  static const struct {
    const char* path;
    bool abs;
  } abs[] = {{"C:\\a", true}, {"c:/a", true},  {"\\\\server\\share", true},
             {"C:a", false},  {"a\\b", false}, {"", false}};
  // Absolute means a drive letter of either case followed by either slash, or a "\\server\share"
  // prefix; "C:a" is drive-relative and "" is not absolute.
  for (const auto& c : abs) EXPECT_EQ(IsAbsPath(c.path), c.abs) << c.path;
}

// Windows finds one file under many spellings; the records of a user's values
// must too, or a removal with CODEX_HOME spelled another way gives nothing back.
TEST(EnvWindowsTest, EverySpellingOfAFileHasOneRecordKey) {
  testsupport::TempHome home;
  const std::string file = home.path("J\xc3\xbcrgen Home/config.toml");
  const std::string key = PathKey(file);
  // The key holds no '/', so slash spelling cannot split one file into two keys.
  EXPECT_EQ(key.find('/'), std::string::npos) << key;
  static const struct {
    const char* name;
    const char* rel;  // joined to the home with "\\"
  } same[] = {
      {"as written", "J\xc3\xbcrgen Home\\config.toml"},
      {"other letter case, beyond ASCII too", "J\xc3\x9cRGEN HOME\\CONFIG.TOML"},
      {"forward slashes", "J\xc3\xbcrgen Home/config.toml"},
      {"a part ending in dots and blanks", "J\xc3\xbcrgen Home. .\\config.toml."},
      {"dot and dot-dot parts", ".\\elsewhere\\..\\J\xc3\xbcrgen Home\\.\\config.toml"},
  };
  for (const auto& c : same) {
    // The same key must come from case folded beyond ASCII, parts with trailing dots and blanks
    // removed, and "." and ".." resolved.
    EXPECT_EQ(PathKey(home.home() + "\\" + c.rel), key) << c.name;
  }
  static const char* const others[] = {"J\xc3\xbcrgen Home\\config.toml.bak",
                                       "J\xc3\xbcrgen Home2\\config.toml",
                                       "Jurgen Home\\config.toml"};
  // A suffix, a different name, or an accented letter swapped for a plain one must give a
  // different key, so folding does not strip accents.
  for (const char* rel : others) EXPECT_NE(PathKey(home.home() + "\\" + rel), key) << rel;
}

TEST(EnvWindowsTest, ApplicationFoldersFollowTheirVariables) {
  testsupport::TempHome home;
  EXPECT_EQ(HomeDir(), home.home());
  // On Windows ConfigDir is the roaming folder, unlike ".config" elsewhere.
  EXPECT_EQ(ConfigDir(), home.path("AppData/Roaming"));
  EXPECT_EQ(LocalAppData(), home.path("AppData/Local"));

  // Unset or empty variables fall back to the folders under the home.
  home.setenv("APPDATA", std::nullopt);
  // An empty value is treated like an unset one.
  home.setenv("LOCALAPPDATA", std::string());
  EXPECT_EQ(ConfigDir(), home.path("AppData/Roaming"));
  EXPECT_EQ(LocalAppData(), home.path("AppData/Local"));
  home.setenv("LOCALAPPDATA", home.path("lad"));
  // A set, non-empty LOCALAPPDATA is used as given.
  EXPECT_EQ(LocalAppData(), home.path("lad"));
}

TEST(EnvWindowsTest, TempHomeRestoresVariables) {
  auto before = Getenv("USERPROFILE");
  ASSERT_TRUE(Setenv("HARROWIND_KEY", "sk-secret"));
  {
    testsupport::TempHome home;
    EXPECT_EQ(Getenv("HARROWIND_KEY"), std::nullopt);
    // On Windows TempHome points USERPROFILE at its directory.
    EXPECT_EQ(Getenv("USERPROFILE"), home.home());
  }
  EXPECT_EQ(Getenv("HARROWIND_KEY"), "sk-secret");
  EXPECT_EQ(Getenv("USERPROFILE"), before);
  ASSERT_TRUE(Unsetenv("HARROWIND_KEY"));
}

}  // namespace
}  // namespace platform
