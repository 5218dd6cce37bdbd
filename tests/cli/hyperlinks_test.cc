// The clickable-link test against the terminal variables.
#include "cli/hyperlinks.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/temp_home.h"

namespace cli {
namespace {

// Only TERM set to dumb turns links off outright, even beside other markers. An empty WT_SESSION
// counts as unset, and TERM_PROGRAM must match one of the known names exactly, case included.
TEST(HyperlinksTest, KnownTerminals) {
  static const struct {
    const char* name;
    std::map<std::string, std::string> env;
    bool want;
  } cases[] = {
      {"nothing known", {{"TERM", "xterm-256color"}}, false},
      {"dumb wins", {{"TERM", "dumb"}, {"WT_SESSION", "1"}}, false},
      {"windows terminal", {{"WT_SESSION", "abc"}}, true},
      {"empty session is unset", {{"WT_SESSION", ""}}, false},
      {"vte", {{"VTE_VERSION", "7600"}}, true},
      {"konsole", {{"KONSOLE_VERSION", "230804"}}, true},
      {"wezterm", {{"TERM_PROGRAM", "WezTerm"}}, true},
      {"ghostty", {{"TERM_PROGRAM", "ghostty"}}, true},
      {"iterm", {{"TERM_PROGRAM", "iTerm.app"}}, true},
      {"vscode", {{"TERM_PROGRAM", "vscode"}}, true},
      {"program name is exact", {{"TERM_PROGRAM", "VSCode"}}, false},
      {"kitty", {{"TERM", "xterm-kitty"}}, true},
  };
  for (const auto& c : cases) {
    // A fresh home for each case, with all five variables unset, so the terminal running the tests
    // cannot leak into the result.
    testsupport::TempHome home;
    for (const char* v : {"TERM", "WT_SESSION", "VTE_VERSION", "KONSOLE_VERSION", "TERM_PROGRAM"}) {
      home.setenv(v, std::nullopt);
    }
    for (const auto& [k, v] : c.env) home.setenv(k, v);
    EXPECT_EQ(supportsHyperlinks(), c.want) << c.name;
  }
}

}  // namespace
}  // namespace cli
