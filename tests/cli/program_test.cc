// A few runs of the real program in a temporary HOME with an empty search path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "platform/env.h"
#include "support/temp_home.h"

namespace cli {
namespace {

struct exited {
  int status = -1;
  std::string out;
  std::string err;
};

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the program with standard input from /dev/null, in cwd when given.
exited runProgram(const testsupport::TempHome& home, const std::vector<std::string>& args,
                  const std::string& cwd = "") {
  std::string outPath = home.path("../stdout"), errPath = home.path("../stderr");
  std::string cmd = cwd.empty() ? "" : "cd " + shellQuote(cwd) + " && ";
  cmd += shellQuote(std::string(HW_BINARY_DIR) + "/harrowind-setup");
  for (const std::string& a : args) cmd += " " + shellQuote(a);
  cmd += " </dev/null >" + shellQuote(outPath) + " 2>" + shellQuote(errPath);
  int raw = std::system(cmd.c_str());
  exited e;
  // The shell reports the program's exit code in the high byte.
  e.status = raw >= 0 ? (raw >> 8) & 0xFF : -1;
  e.out = slurp(outPath);
  e.err = slurp(errPath);
  return e;
}

TEST(ProgramTest, HelpAndVersion) {
  testsupport::TempHome home;
  exited help = runProgram(home, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, usageText());

  exited version = runProgram(home, {"-version", "--list"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "harrowind-setup 0.1.0\n");
  EXPECT_EQ(version.err, "");
}

TEST(ProgramTest, ListShowsEveryToolInDisplayOrder) {
  testsupport::TempHome home;
  std::filesystem::create_directories(home.path(".codex"));
  exited e = runProgram(home, {"--list"});
  EXPECT_EQ(e.status, 0);
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(e.out,
            "antigravity\tAntigravity\t(not found)\n"
            "claude-code\tClaude Code\t(not found)\n"
            "cline\tCline CLI\t(not found)\n"
            "cline-vscode\tCline for VS Code\t(not found)\n"
            "codex\tCodex\tdetected (config found)\n"
            "crush\tCrush\t(not found)\n"
            "cursor\tCursor\t(not found)\n"
            "devin\tDevin Desktop\t(not found)\n"
            "copilot\tGitHub Copilot\t(not found)\n"
            "hermes\tHermes Agent\t(not found)\n"
            "kimi\tKimi Code\t(not found)\n"
            "openclaw\tOpenClaw\t(not found)\n"
            "opencode\tOpenCode\t(not found)\n"
            "pi\tPi\t(not found)\n"
            "qwen\tQwen Code\t(not found)\n");
}

// The network library and its TLS stack are most of what a start would map,
// so a run that makes no request must not load it. The dynamic loader, asked
// to report every library it opens, names it only where a base must be parsed.
TEST(ProgramTest, OnlyARunThatNeedsTheNetworkLibraryLoadsIt) {
  static const struct {
    const char* name;
    std::vector<std::string> args;
    bool loads;
  } cases[] = {
      {"version", {"--version"}, false},
      {"list", {"--list"}, false},
      {"list with the development base", {"--dev", "--list"}, false},
      {"list with a base of the user's",
       {"--base", "https://gateway.example.test", "--list"},
       true},
  };
  // Windows links libcurl into the program: nothing is loaded later.
  if (platform::PathSeparator() == '\\') GTEST_SKIP() << "libcurl is linked on Windows";
  testsupport::TempHome home;
  home.setenv("LD_DEBUG", "files");
  for (const auto& c : cases) {
    exited e = runProgram(home, c.args);
    EXPECT_EQ(e.status, 0) << c.name;
    EXPECT_EQ(e.err.find("libcurl") != std::string::npos, c.loads) << c.name;
  }
}

TEST(ProgramTest, ErrorsPrintOneLineAndExitOne) {
  testsupport::TempHome home;
  exited bad = runProgram(home, {"--bogus"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "flag provided but not defined: -bogus\n" + usageText() +
                         "harrowind-setup: flag provided but not defined: -bogus\n");

  exited noTerminal = runProgram(home, {});
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_EQ(noTerminal.err,
            "harrowind-setup: interactive setup needs a terminal; use --yes --tools "
            "<ids|detected> or --list\n");

  home.setenv("HARROWIND_BASE", "https://user@gw.example");
  exited badBase = runProgram(home, {"--list"});
  EXPECT_EQ(badBase.status, 1);
  EXPECT_EQ(badBase.out, "");
  EXPECT_EQ(badBase.err,
            "harrowind-setup: provide an HTTPS API base URL without credentials, a query, or a "
            "fragment\n");
}

TEST(ProgramTest, UnusableLocationsAreRefusedBeforeAnyWrite) {
  testsupport::TempHome home;
  const std::string cwd = home.path("../cwd");
  std::filesystem::create_directories(cwd);
  const std::string key = "sk-hrwd-LOCATIONTEST1234567890abc";
  static const struct {
    const char* name;
    const char* variable;
    std::optional<std::string> value;
    const char* message;
  } cases[] = {
      {"unset home", "HOME", std::nullopt,
       "the home directory (HOME) is not set or not an absolute path"},
      {"empty home", "HOME", "", "the home directory (HOME) is not set or not an absolute path"},
      {"relative home", "HOME", "home",
       "the home directory (HOME) is not set or not an absolute path"},
      {"relative tool home", "CODEX_HOME", ".codex", "CODEX_HOME must be an absolute path"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--yes", "--tools", "codex", "--key", key, "--base",
                                   "http://127.0.0.1:1"},
          std::vector<std::string>{"--yes", "--remove", "--tools", "codex"},
          std::vector<std::string>{"--update", "--key", key}}) {
      const std::string saved = home.home();
      home.setenv(c.variable, c.value);
      exited e = runProgram(home, args, cwd);
      home.setenv(c.variable,
                  std::string(c.variable) == "HOME" ? std::optional(saved) : std::nullopt);
      EXPECT_EQ(e.status, 1) << c.name << " " << args[1];
      EXPECT_EQ(e.err, std::string("harrowind-setup: ") + c.message + "\n") << c.name;
      EXPECT_TRUE(std::filesystem::is_empty(cwd)) << c.name << " wrote into the current directory";
      EXPECT_EQ(home.list(), std::vector<std::string>{}) << c.name;
    }
  }
}

}  // namespace
}  // namespace cli
