// The daily task end to end: the command an install leaves with the scheduler,
// run the way the scheduler runs it (cron: /bin/sh with an empty environment;
// systemd: the manager's few variables), refreshes every tool in the place
// its own install found it, and leaves a trace the user can read.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/gateway.h"
#include "support/program.h"
#include "support/temp_home.h"

namespace cli {
namespace {

using testsupport::ShellQuote;
using testsupport::TempHome;

constexpr char kKey[] = "sk-hrwd-cronline0123456789abcdef";
constexpr char kTag[] = " # Harrowind Model Refresh";

// Returns the command part of the tagged line of table (after the five time
// fields), with cron's "\%" turned back into "%"; empty when no line is tagged.
std::string cronCommand(const std::string& table) {
  std::istringstream lines(table);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.ends_with(kTag)) continue;
    size_t at = 0;
    for (int field = 0; field < 5; ++field) at = line.find(' ', at) + 1;
    std::string command;
    for (size_t i = at; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%') continue;
      command += line[i];
    }
    return command;
  }
  return "";
}

// Returns the service's ExecStart as a /bin/sh command: each double-quoted
// word unescaped the way systemd reads it, then quoted for the shell.
std::string serviceCommand(const std::string& unit) {
  const size_t at = unit.find("\nExecStart=");
  if (at == std::string::npos) return "";
  const std::string exec = unit.substr(at + 11, unit.find('\n', at + 1) - at - 11);
  std::string command, word;
  bool quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (c == '"') {
      if (quoted) command += (command.empty() ? "" : " ") + ShellQuote(word);
      word.clear();
      quoted = !quoted;
    } else if (quoted && c == '\\' && i + 1 < exec.size()) {
      word += exec[++i];
    } else if (quoted && (c == '%' || c == '$') && i + 1 < exec.size() && exec[i + 1] == c) {
      word += exec[++i];
    } else if (quoted) {
      word += c;
    }
  }
  return command;
}

struct Ran {
  bool ok = false;
  std::string printed;
};

// Runs a /bin/sh command with an environment of exactly env ("NAME=value"
// words), both outputs caught.
Ran runBare(const TempHome& home, const std::string& env, const std::string& command) {
  const std::string out = home.path("../scheduled.out");
  const std::string shell = "/usr/bin/env -i " + env + " /bin/sh -c " + ShellQuote(command) + " >" +
                            ShellQuote(out) + " 2>&1";
  const int raw = std::system(shell.c_str());
  return {WIFEXITED(raw) && WEXITSTATUS(raw) == 0, TempHome::readAbsolute(out).value_or("")};
}

// Two installs, one of Codex under its own CODEX_HOME and a later one of
// OpenCode without it, then the scheduled command from the scheduler's
// record run with next to no environment: both tools are refreshed where
// they were installed, whichever mechanism holds the task.
TEST(ScheduledTest, EachToolIsRefreshedWhereItsInstallFoundIt) {
  enum class Mechanism { kCrontab, kTimer };
  for (Mechanism m : {Mechanism::kCrontab, Mechanism::kTimer}) {
    const char* name = m == Mechanism::kCrontab ? "crontab" : "systemd timer";
    TempHome home;
    home.addCrontab();
    if (m == Mechanism::kTimer) home.addSystemctl();
    testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
    // The state away from the home's default, with a quote and a percent sign
    // that the crontab line must carry through the shell and cron.
    const std::string config = home.path("../xdg it's 100%");
    const std::string codexHome = home.path("../codex home");
    for (const std::string& dir : {config, codexHome}) std::filesystem::create_directories(dir);

    const testsupport::Exited codex = testsupport::RunProgram(
        home, {.args = {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey},
               .env = {{"XDG_CONFIG_HOME", config}, {"CODEX_HOME", codexHome}}});
    ASSERT_EQ(codex.status, 0) << name << codex.out << codex.err;
    const testsupport::Exited opencode = testsupport::RunProgram(
        home, {.args = {"--yes", "--tools", "opencode", "--base", gw.base(), "--key", kKey},
               .env = {{"XDG_CONFIG_HOME", config}}});
    ASSERT_EQ(opencode.status, 0) << name << opencode.out << opencode.err;
    const std::string opencodeFile = config + "/opencode/opencode.json";
    ASSERT_TRUE(TempHome::readAbsolute(codexHome + "/config.toml")) << name;
    ASSERT_TRUE(TempHome::readAbsolute(opencodeFile)) << name;

    // The scheduler's record names the program and, for cron, the home: no
    // tool's location.
    std::string command, env;
    if (m == Mechanism::kCrontab) {
      command = cronCommand(home.read("../crontab").value_or(""));
      EXPECT_EQ(command.rfind("HOME='" + home.home() + "' '", 0), 0u) << command;
    } else {
      EXPECT_EQ(home.read("../crontab"), std::nullopt) << "a crontab line next to the timer";
      command = serviceCommand(
          TempHome::readAbsolute(config + "/systemd/user/harrowind-model-refresh.service")
              .value_or(""));
      env = "HOME=" + ShellQuote(home.home());  // what the user manager gives a service
    }
    ASSERT_NE(command, "") << name << ": no daily task";
    for (const char* variable : {"XDG_CONFIG_HOME", "CODEX_HOME"})
      EXPECT_EQ(command.find(variable), std::string::npos) << name << ": " << command;

    // A model the gateway lists from now on shows that the refresh reached the files.
    std::string catalog = testsupport::SampleCatalog();
    const std::string old = "\"harrowind-thinker\"";
    ASSERT_NE(catalog.find(old), std::string::npos);
    catalog.replace(catalog.find(old), old.size(), "\"harrowind-added-later\"");
    gw.setCatalog(catalog);

    const Ran scheduled = runBare(home, env, command);
    ASSERT_TRUE(scheduled.ok) << name << ": " << scheduled.printed;
    // Codex keeps no model list; its "done" shows that the key was read back
    // from the file under CODEX_HOME.
    EXPECT_EQ(scheduled.printed.find("Codex: done\n"), 0u) << name << ": " << scheduled.printed;
    EXPECT_NE(scheduled.printed.find("\nOpenCode: done\n"), std::string::npos)
        << name << ": " << scheduled.printed;
    EXPECT_NE(TempHome::readAbsolute(opencodeFile)->find("harrowind-added-later"),
              std::string::npos)
        << name << ": " << opencodeFile << " was not refreshed";
    EXPECT_FALSE(home.exists(".codex")) << name << ": the scheduled run looked past CODEX_HOME";
    EXPECT_FALSE(home.exists(".config/opencode"))
        << name << ": the scheduled run looked past XDG_CONFIG_HOME";

    // The run left its report, without the key, and --list tells of it.
    const std::string log =
        TempHome::readAbsolute(config + "/harrowind/model-refresh.log").value_or("");
    EXPECT_EQ(log.rfind("== ", 0), 0u) << log;
    EXPECT_NE(log.find(" UTC: ok\n" + scheduled.printed), std::string::npos) << log;
    EXPECT_EQ(log.find(kKey), std::string::npos);
    const testsupport::Exited list =
        testsupport::RunProgram(home, {.args = {"--list"}, .env = {{"XDG_CONFIG_HOME", config}}});
    EXPECT_NE(list.out.find("\nLast scheduled model refresh: "), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(", succeeded (see " + config + "/harrowind/model-refresh.log).\n"),
              std::string::npos)
        << list.out;

    // Removing the last tool takes the task and its log away.
    const testsupport::Exited removed = testsupport::RunProgram(
        home, {.args = {"--yes", "--remove", "--tools", "codex,opencode"},
               .env = {{"XDG_CONFIG_HOME", config}, {"CODEX_HOME", codexHome}}});
    ASSERT_EQ(removed.status, 0) << name << removed.out << removed.err;
    EXPECT_EQ(TempHome::readAbsolute(config + "/harrowind/model-refresh.log"), std::nullopt);
    EXPECT_EQ(TempHome::readAbsolute(config + "/harrowind/model-refresh.task"), std::nullopt);
  }
}

TEST(ScheduledTest, AStateDirectoryCronCannotNameIsRefusedBeforeTheTaskIsWritten) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  const std::string config = home.path("../a\\%b");
  std::filesystem::create_directories(config);
  const testsupport::Exited r = testsupport::RunProgram(
      home, {.args = {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey},
             .env = {{"XDG_CONFIG_HOME", config}}});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("could not set up the daily model refresh: the program copy's path holds "
                       "a backslash before \"%\", which cron cannot carry"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(home.read("../crontab"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(config + "/harrowind/bin"));
}

// The copy, run through a linked folder, is still the copy: removing the last
// tool from it leaves the file it runs from in place.
TEST(ScheduledTest, TheCopyUnderAnotherSpellingOfItsPathKeepsItself) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  std::filesystem::create_directories(home.path("../real config"));
  home.symlink(home.path("../real config"), "linked config");
  const std::string linked = home.path("linked config");

  const testsupport::Exited installed = testsupport::RunProgram(
      home, {.args = {"--yes", "--tools", "codex", "--base", gw.base(), "--key", kKey},
             .env = {{"XDG_CONFIG_HOME", linked}}});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const std::string copy = linked + "/harrowind/bin/harrowind-setup";
  ASSERT_TRUE(TempHome::readAbsolute(copy));

  const Ran removed =
      runBare(home,
              "HOME=" + ShellQuote(home.home()) + " PATH=" + ShellQuote(home.binDir()) +
                  " XDG_CONFIG_HOME=" + ShellQuote(linked),
              ShellQuote(copy) + " --yes --remove --tools codex");
  ASSERT_TRUE(removed.ok) << removed.printed;
  EXPECT_EQ(removed.printed.find("Codex: done"), 0u) << removed.printed;
  EXPECT_TRUE(TempHome::readAbsolute(copy)) << "the copy deleted the file it runs from";
  EXPECT_FALSE(home.exists("linked config/harrowind/model-refresh.task"));
}

}  // namespace
}  // namespace cli
