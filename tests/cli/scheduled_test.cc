// The daily task end to end: the crontab line an install leaves behind, run
// the way cron runs it (/bin/sh with an empty environment), refreshes the
// same files the install wrote, wherever the install's variables put them.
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
std::string scheduledCommand(const std::string& table) {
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

TEST(ScheduledTest, CrontabLineRefreshesTheInstallsLocationsFromAnEmptyEnvironment) {
  TempHome home;
  home.addCrontab();
  testsupport::Gateway gw({.catalog = testsupport::SampleCatalog(), .keys = {kKey}});
  // Every location away from the home's defaults, with a quote and a percent
  // sign that the line must carry through the shell and cron.
  const std::string config = home.path("../xdg it's 100%");
  const std::string codexHome = home.path("../codex home");
  const std::string hermesHome = home.path("../hermes home");
  for (const std::string& dir : {config, codexHome, hermesHome})
    std::filesystem::create_directories(dir);

  const testsupport::Exited installed = testsupport::RunProgram(
      home,
      {.args = {"--yes", "--tools", "codex,opencode,hermes", "--base", gw.base(), "--key", kKey},
       .env = {
           {"XDG_CONFIG_HOME", config}, {"CODEX_HOME", codexHome}, {"HERMES_HOME", hermesHome}}});
  ASSERT_EQ(installed.status, 0) << installed.out << installed.err;
  const std::string codexFile = codexHome + "/config.toml";
  const std::string opencodeFile = config + "/opencode/opencode.json";
  ASSERT_TRUE(TempHome::readAbsolute(codexFile));
  ASSERT_TRUE(TempHome::readAbsolute(opencodeFile));
  ASSERT_TRUE(TempHome::readAbsolute(config + "/harrowind/setup.json"));
  ASSERT_TRUE(TempHome::readAbsolute(hermesHome + "/config.yaml"));
  EXPECT_FALSE(home.exists(".codex")) << "the install looked past CODEX_HOME";
  EXPECT_FALSE(home.exists(".config")) << "the install looked past XDG_CONFIG_HOME";

  const std::string command = scheduledCommand(home.read("../crontab").value_or(""));
  ASSERT_NE(command, "") << "no daily task line";
  for (const char* name : {"HOME=", "XDG_CONFIG_HOME=", "CODEX_HOME=", "HERMES_HOME="})
    EXPECT_NE(command.find(name), std::string::npos) << name << " missing from: " << command;

  // A model the gateway lists from now on shows that the refresh reached the files.
  std::string catalog = testsupport::SampleCatalog();
  const std::string old = "\"harrowind-thinker\"";
  ASSERT_NE(catalog.find(old), std::string::npos);
  catalog.replace(catalog.find(old), old.size(), "\"harrowind-added-later\"");
  gw.setCatalog(catalog);
  ASSERT_EQ(TempHome::readAbsolute(opencodeFile)->find("harrowind-added-later"), std::string::npos);

  // cron starts the line with /bin/sh and next to no environment.
  const std::string out = home.path("../scheduled.out");
  const std::string shell =
      "/usr/bin/env -i /bin/sh -c " + ShellQuote(command) + " >" + ShellQuote(out) + " 2>&1";
  const int raw = std::system(shell.c_str());
  const std::string printed = TempHome::readAbsolute(out).value_or("");
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << printed;
  EXPECT_NE(printed.find("Codex: done"), std::string::npos) << printed;
  EXPECT_NE(printed.find("OpenCode: done"), std::string::npos) << printed;
  // Codex keeps no model list; its "done" shows that the key was read back
  // from the file under CODEX_HOME.
  EXPECT_NE(TempHome::readAbsolute(opencodeFile)->find("harrowind-added-later"), std::string::npos)
      << opencodeFile << " was not refreshed";
  EXPECT_FALSE(home.exists(".codex")) << "the scheduled run looked past CODEX_HOME";
  EXPECT_FALSE(home.exists(".config")) << "the scheduled run looked past XDG_CONFIG_HOME";
}

}  // namespace
}  // namespace cli
