// The daily task against a stand-in crontab on PATH that keeps its table in
// the temporary HOME; the user's real crontab is never touched.
#include "setup/schedule.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "platform/scheduler.h"
#include "setup/config.h"
#include "support/temp_home.h"

namespace setup {
namespace {

// Keeps the table in $HOME/crontab.txt and logs each call's arguments. A file
// $HOME/fail-<first argument> makes that call print its content and exit 1.
constexpr char kFakeCrontab[] = R"sh(#!/bin/sh
echo "$*" >> "$HOME/crontab.log"
mode="$1"
[ "$mode" = "-" ] && mode=install
if [ -f "$HOME/fail$mode" ]; then /bin/cat "$HOME/fail$mode"; exit 1; fi
case "$1" in
  -l) if [ -f "$HOME/crontab.txt" ]; then /bin/cat "$HOME/crontab.txt"; else echo "no crontab for tester" >&2; exit 1; fi ;;
  -) /bin/cat > "$HOME/crontab.txt" ;;
esac
)sh";

const std::vector<std::string> kArgs = {"--update", "--scheduled-update"};

struct ScheduleFixture : ::testing::Test {
  testsupport::TempHome home;
  std::string state = home.path(".config/harrowind");
  void SetUp() override { home.addProgram("crontab", kFakeCrontab); }
  std::string table() { return home.read("crontab.txt").value_or("<none>"); }
};

TEST_F(ScheduleFixture, CreateKeepsOtherLinesAndReplacesOurs) {
  home.write("crontab.txt", "MAILTO=me\n5 * * * * backup.sh\n");
  ASSERT_TRUE(addSchedule(state));
  const std::string copy = programCopyPath(state);
  const std::string want = "MAILTO=me\n5 * * * * backup.sh\n0 12 * * * HOME='" + home.home() +
                           "' '" + copy +
                           "' --update --scheduled-update # Harrowind Model Refresh\n";
  EXPECT_EQ(table(), want);
  EXPECT_EQ(home.read(".config/harrowind/model-refresh.task"), "Harrowind Model Refresh\n");
  EXPECT_EQ(home.mode(".config/harrowind/model-refresh.task"), 0600);
  EXPECT_EQ(home.mode(".config/harrowind/bin"), 0700);
  EXPECT_EQ(home.mode(".config/harrowind/bin/harrowind-setup"), 0700);
  auto self = platform::ExecutablePath();
  EXPECT_EQ(home.read(".config/harrowind/bin/harrowind-setup"),
            testsupport::TempHome::readAbsolute(*self));
  EXPECT_TRUE(scheduleExists());

  ASSERT_TRUE(addSchedule(state));  // again: one line, no error
  EXPECT_EQ(table(), want);
  EXPECT_EQ(home.list(".config/harrowind/bin"), std::vector<std::string>{"harrowind-setup"});
}

TEST_F(ScheduleFixture, NoTableYetCountsAsEmpty) {
  ASSERT_TRUE(addSchedule(state));
  EXPECT_EQ(
      table(),
      platform::CronLine(kTaskName, {programCopyPath(state), kArgs, locationEnvironment()}) + "\n");
}

TEST_F(ScheduleFixture, CronLineQuotesForShellAndCron) {
  EXPECT_EQ(platform::CronLine(kTaskName, {"/home/o'neil/100%/harrowind-setup", kArgs, {}}),
            "0 12 * * * '/home/o'\\''neil/100\\%/harrowind-setup' --update "
            "--scheduled-update # Harrowind Model Refresh");
}

TEST_F(ScheduleFixture, CronLineCarriesTheLocationsQuoted) {
  EXPECT_EQ(
      platform::CronLine(
          kTaskName, {"/h/bin/harrowind-setup",
                      kArgs,
                      {{"HOME", "/h"}, {"CODEX_HOME", "/o'neil/100%"}, {"HERMES_HOME", "/a b"}}}),
      "0 12 * * * HOME='/h' CODEX_HOME='/o'\\''neil/100\\%' HERMES_HOME='/a b' "
      "'/h/bin/harrowind-setup' --update --scheduled-update # Harrowind Model Refresh");
}

TEST_F(ScheduleFixture, ControlCharactersNeverReachTheTable) {
  static const struct {
    const char* name;
    std::string stateDir;
    const char* variable;  // set to a value with a line break when not null
  } cases[] = {
      {"line break in the state directory", home.path("x\n* * * * * touch pwned #"), nullptr},
      {"carriage return in the state directory", home.path("x\r"), nullptr},
      {"line break in a tool home", home.path(".config/harrowind"), "CODEX_HOME"},
      {"line break in the configuration root", home.path(".config/harrowind"), "XDG_CONFIG_HOME"},
  };
  for (const auto& c : cases) {
    home.write("crontab.txt", "5 * * * * backup.sh\n");
    if (c.variable) home.setenv(c.variable, home.path("a\n* * * * * touch pwned #"));
    auto s = addSchedule(c.stateDir);
    if (c.variable) home.setenv(c.variable, std::nullopt);
    ASSERT_FALSE(s) << c.name;
    EXPECT_NE(s.error().Message().find("control character"), std::string::npos) << c.name;
    EXPECT_EQ(table(), "5 * * * * backup.sh\n") << c.name;
    EXPECT_FALSE(home.exists("crontab.log")) << c.name;
    EXPECT_FALSE(std::filesystem::exists(programCopyPath(c.stateDir))) << c.name;
  }
}

TEST_F(ScheduleFixture, SchedulerFailureIsFlattenedIntoOneLine) {
  home.write("failinstall", "  cannot install:\n\tpermission denied\n");
  auto s = addSchedule(state);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "could not set up the daily model refresh: crontab: cannot install: permission "
            "denied; run --update by hand");
  EXPECT_FALSE(home.exists(".config/harrowind/model-refresh.task"));
  EXPECT_TRUE(home.exists(".config/harrowind/bin/harrowind-setup"));  // the copy stays

  home.write("failinstall", "");
  EXPECT_EQ(addSchedule(state).error().Message(),
            "could not set up the daily model refresh: crontab: exit status 1; run --update by "
            "hand");
}

TEST_F(ScheduleFixture, MissingSchedulerAndCopyFailure) {
  std::filesystem::remove(home.binDir() + "/crontab");
  EXPECT_EQ(addSchedule(state).error().Message(),
            "could not set up the daily model refresh: crontab: executable file not found in "
            "$PATH; run --update by hand");

  home.write("other/bin", "a file where the directory should be");
  auto s = addSchedule(home.path("other"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message().rfind("could not set up the daily model refresh: ", 0), 0u);
  EXPECT_EQ(s.error().Message().find("run --update by hand"), std::string::npos);
}

TEST_F(ScheduleFixture, RemoveDeletesLineMarkerAndCopy) {
  home.write("crontab.txt", "5 * * * * backup.sh\n");
  ASSERT_TRUE(addSchedule(state));
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_EQ(table(), "5 * * * * backup.sh\n");
  EXPECT_FALSE(scheduleExists());
  EXPECT_EQ(home.list(".config/harrowind"), std::vector<std::string>{});
}

TEST_F(ScheduleFixture, RemoveWithoutMarkerRunsNoSchedulerButDeletesCopy) {
  const std::string line = platform::CronLine(kTaskName, {programCopyPath(state), kArgs, {}});
  home.write("crontab.txt", line + "\n");
  home.write(".config/harrowind/bin/harrowind-setup", "old copy", 0700);
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_FALSE(home.exists("crontab.log"));
  EXPECT_EQ(table(), line + "\n");  // a task we did not record stays
  EXPECT_FALSE(home.exists(".config/harrowind/bin"));
}

TEST_F(ScheduleFixture, RemoveWhenTheLineWasDeletedByHand) {
  ASSERT_TRUE(addSchedule(state));
  home.write("crontab.txt", "");
  home.write(".config/harrowind/model-refresh.xml", "");
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_FALSE(home.exists(".config/harrowind/model-refresh.task"));
  EXPECT_FALSE(home.exists(".config/harrowind/model-refresh.xml"));
}

TEST_F(ScheduleFixture, RemoveFailsWhileTheTaskStillExists) {
  ASSERT_TRUE(addSchedule(state));
  home.write("failinstall", "crontab: locked\n");
  auto s = removeSchedule(state);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "could not remove the daily refresh task: crontab: crontab: locked");
  EXPECT_TRUE(home.exists(".config/harrowind/model-refresh.task"));
}

}  // namespace
}  // namespace setup
