// A few runs of the real program in a temporary HOME with an empty search path.
#include "support/program.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/flags.h"
#include "platform/env.h"
#include "support/skip.h"
#include "support/temp_home.h"

namespace cli {
namespace {

using testsupport::Exited;
using testsupport::ProgramRun;
using testsupport::RunProgram;

// --help prints the usage text to stderr with status 0 and nothing on stdout. The single-dash
// -version is accepted and is answered in place of --list, whose tool table would otherwise
// appear.
TEST(ProgramTest, HelpAndVersion) {
  testsupport::TempHome home;
  Exited help = RunProgram(home, {.args = {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, "");
  EXPECT_EQ(help.err, usageText());

  Exited version = RunProgram(home, {.args = {"-version", "--list"}});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "harrowind-setup 0.1.0\n");
  EXPECT_EQ(version.err, "");
}

// Only .codex exists in the home, so Codex alone reports its config as found. The expected rows
// are ordered by shown name rather than by id, which is why copilot comes between devin and
// hermes.
TEST(ProgramTest, ListShowsEveryToolInDisplayOrder) {
  testsupport::TempHome home;
  std::filesystem::create_directories(home.path(".codex"));
  Exited e = RunProgram(home, {.args = {"--list"}});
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
  // Each case states whether libcurl must appear in the loader's report. Only the case with a base
  // given by the user expects it.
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
  for (const auto& c : cases) {
    // LD_DEBUG=files makes the glibc dynamic loader report each library it opens on stderr, so
    // finding libcurl in err shows that the library was loaded.
    Exited e = RunProgram(home, {.args = c.args, .env = {{"LD_DEBUG", "files"}}});
    EXPECT_EQ(e.status, 0) << c.name;
    EXPECT_EQ(e.err.find("libcurl") != std::string::npos, c.loads) << c.name;
  }
}

// An unknown flag prints the parser's message, then the usage text, then the program's own
// prefixed line, all on stderr, with status 1.
TEST(ProgramTest, ErrorsPrintOneLineAndExitOne) {
  testsupport::TempHome home;
  Exited bad = RunProgram(home, {.args = {"--bogus"}});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "flag provided but not defined: -bogus\n" + usageText() +
                         "harrowind-setup: flag provided but not defined: -bogus\n");

  // With no arguments the run would start the interactive setup, which it refuses without a
  // terminal, naming the flags to use instead.
  Exited noTerminal = RunProgram(home, {});
  EXPECT_EQ(noTerminal.status, 1);
  EXPECT_EQ(noTerminal.err,
            "harrowind-setup: interactive setup needs a terminal; use --yes --tools "
            "<ids|detected> or --list\n");

  // A base carrying user info is refused even for --list, which makes no request. Here the base
  // comes from HARROWIND_BASE rather than from a flag.
  Exited badBase = RunProgram(
      home, {.args = {"--list"}, .env = {{"HARROWIND_BASE", "https://user@gw.example"}}});
  EXPECT_EQ(badBase.status, 1);
  EXPECT_EQ(badBase.out, "");
  EXPECT_EQ(badBase.err,
            "harrowind-setup: provide an HTTPS API base URL without credentials, a query, or a "
            "fragment\n");
}

// Each bad HOME or CODEX_HOME value is tried with a setup, a removal and an update. Every run must
// fail with the one-line message, leave the separate current directory empty, and write nothing
// into the home.
TEST(ProgramTest, UnusableLocationsAreRefusedBeforeAnyWrite) {
  testsupport::TempHome home;
  // cwd lies beside the home, not inside it, so a relative home such as "home" would resolve under
  // cwd, and any file made there is caught by the is_empty check.
  const std::string cwd = home.path("../cwd");
  std::filesystem::create_directories(cwd);
  const std::string key = "sk-hrwd-LOCATIONTEST1234567890abc";
  // The runner sets the home through the system's own variable (HOME,
  // USERPROFILE), which the message names.
  const std::string noHome = std::string("the home directory (") + platform::HomeVariable() +
                             ") is not set or not an absolute path";
  const struct {
    const char* name;
    const char* variable;
    // std::nullopt is the unset-home case, kept distinct from the empty string of the empty-home
    // case.
    std::optional<std::string> value;
    std::string message;
  } cases[] = {
      {"unset home", "HOME", std::nullopt, noHome},
      {"empty home", "HOME", "", noHome},
      {"relative home", "HOME", "home", noHome},
      {"relative tool home", "CODEX_HOME", ".codex", "CODEX_HOME must be an absolute path"},
  };
  for (const auto& c : cases) {
    // The setup run's base is a loopback HTTP address, which is allowed, so only the location
    // check can stop that run.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--yes", "--tools", "codex", "--key", key, "--base",
                                   "http://127.0.0.1:1"},
          std::vector<std::string>{"--yes", "--remove", "--tools", "codex"},
          std::vector<std::string>{"--update", "--key", key}}) {
      Exited e = RunProgram(home, {.args = args, .env = {{c.variable, c.value}}, .cwd = cwd});
      // args[1] names the run in the failure text: --tools, --remove or --key.
      EXPECT_EQ(e.status, 1) << c.name << " " << args[1];
      EXPECT_EQ(e.err, "harrowind-setup: " + c.message + "\n") << c.name;
      EXPECT_TRUE(std::filesystem::is_empty(cwd)) << c.name << " wrote into the current directory";
      // After a refused run the home must hold no entries at all.
      EXPECT_EQ(home.list(), std::vector<std::string>{}) << c.name;
    }
  }
}

// A named pipe where a file belongs would block a plain open forever; the
// program names it and goes on with what it can do.
TEST(ProgramTest, NamedPipesAreRefusedWithoutBlocking) {
  SKIP_ON_WINDOWS("named pipes among files");
  testsupport::TempHome home;
  home.addCrontab();
  std::filesystem::create_directories(home.path(".config/harrowind"));
  std::filesystem::create_directories(home.path(".codex"));
  // mkfifo puts named pipes where the state file and Codex's config belong. Opening a FIFO for
  // reading blocks until a writer appears, so a run that opened them plainly would hang instead of
  // exiting.
  const std::string cmd = "/usr/bin/mkfifo " +
                          testsupport::ShellQuote(home.path(".config/harrowind/setup.json")) + " " +
                          testsupport::ShellQuote(home.path(".codex/config.toml"));
  ASSERT_EQ(std::system(cmd.c_str()), 0);

  // The update reads the state file, where the pipe now stands, so it ends with status 1 and names
  // the pipe as not a regular file.
  Exited refreshed =
      RunProgram(home, {.args = {"--update", "--key", "sk-hrwd-PIPETEST1234567890abcd"}});
  EXPECT_EQ(refreshed.status, 1);
  EXPECT_NE(refreshed.err.find("not a regular file"), std::string::npos) << refreshed.err;

  // The removal may report the pipe in its per-tool lines on stdout or on stderr, so both streams
  // are searched.
  Exited removed = RunProgram(home, {.args = {"--yes", "--remove", "--tools", "codex"}});
  EXPECT_EQ(removed.status, 1);
  EXPECT_NE((removed.out + removed.err).find("not a regular file"), std::string::npos)
      << removed.out << removed.err;
}

}  // namespace
}  // namespace cli
