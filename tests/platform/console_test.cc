// Telling an MSYS or Cygwin terminal's pipe by its name.
#include "platform/console.h"

#include <gtest/gtest.h>

namespace {

// Accepted names have an msys- or cygwin- prefix, with or without one leading backslash, a
// non-empty middle part, and pty with a number plus a to- or from-master direction; a non-numeric
// pty, an empty middle, other pipes and "" are rejected.
TEST(ConsoleTest, KnowsMsysAndCygwinTerminalPipes) {
  static const struct {
    const char* name;
    bool want;
  } cases[] = {
      {"\\msys-1888ae32e00d56aa-pty0-from-master", true},
      {"\\cygwin-e022582115c10879-pty12-to-master", true},
      {"msys-1888ae32e00d56aa-pty3-from-master", true},
      {"\\msys-1888ae32e00d56aa-ptyX-from-master", false},
      {"\\msys--pty0-from-master", false},
      {"\\Device\\NamedPipe\\other", false},
      {"\\vscode-git-4d2f-sock", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::IsMsysPtyPipeName(c.name), c.want) << c.name;
  }
}

}  // namespace
