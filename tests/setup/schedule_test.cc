// The daily task against stand-ins for crontab and systemctl on PATH that keep
// their state next to the temporary HOME; the user's real scheduler is never
// touched.
#include "setup/schedule.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/process.h"
#include "setup/task.h"
#include "support/temp_home.h"
#include "support/test_env.h"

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

// Arguments the task runs the copy with; the expected cron line and service unit are built from
// these, so the expectations follow what cronLine and serviceUnit make of the same input.
const std::vector<std::string> kArgs = {"--update", "--scheduled-update"};
// Where the timer and service units land, relative to the temporary home; the timer tests check
// that both exist after a timer install and are gone after removal or after a move back to
// crontab.
constexpr char kTimerRel[] = ".config/systemd/user/harrowind-model-refresh.timer";
constexpr char kServiceRel[] = ".config/systemd/user/harrowind-model-refresh.service";

struct ScheduleFixture : ::testing::Test {
  testsupport::TempHome home;
  // Initialised from home, which works because home is declared first and so is constructed before
  // this member.
  std::string state = home.path(".config/harrowind");
  void SetUp() override { home.addProgram("crontab", kFakeCrontab); }
  std::string table() { return home.read("crontab.txt").value_or("<none>"); }
  // Builds the line addSchedule should write with the same cronLine it uses, this home and the
  // copy path for stateDir; the dereference assumes cronLine accepts these plain test paths.
  std::string line(const std::string& stateDir) {
    return *cronLine(kTaskName, home.home(), {programCopyPath(stateDir), kArgs});
  }
  // The user manager answers from now on.
  void managerUp() { home.addSystemctl(); }
  std::string systemctlCalls() { return home.read("../systemd/calls").value_or(""); }
};

// An existing table keeps its lines in order and our line is appended after them; a second
// addSchedule writes the same table, so there is exactly one line.
TEST_F(ScheduleFixture, CreateKeepsOtherLinesAndReplacesOurs) {
  home.write("crontab.txt", "MAILTO=me\n5 * * * * backup.sh\n");
  ASSERT_TRUE(addSchedule(state));
  const std::string copy = programCopyPath(state);
  // The expected line: the noon-daily fields 0 12 * * *, HOME set to the single-quoted home, the
  // single-quoted copy path, the arguments and the task name as a trailing cron comment.
  const std::string want = "MAILTO=me\n5 * * * * backup.sh\n0 12 * * * HOME='" + home.home() +
                           "' '" + copy +
                           "' --update --scheduled-update # Harrowind Model Refresh\n";
  EXPECT_EQ(table(), want);
  // The marker names the task; a crontab install writes only this line, while a timer install adds
  // a second one.
  EXPECT_EQ(home.read(".config/harrowind/model-refresh.task"), "Harrowind Model Refresh\n");
  EXPECT_EQ(home.mode(".config/harrowind/model-refresh.task"), 0600);
  // The copy's directory and the copy are owner-only, and the copy is executable so the task can
  // run it.
  EXPECT_EQ(home.mode(".config/harrowind/bin"), 0700);
  EXPECT_EQ(home.mode(".config/harrowind/bin/harrowind-setup"), 0700);
  // The copy holds exactly the bytes of the running test binary.
  auto self = platform::ExecutablePath();
  EXPECT_EQ(home.read(".config/harrowind/bin/harrowind-setup"),
            testsupport::TempHome::readAbsolute(*self));
  EXPECT_TRUE(scheduleExists());

  ASSERT_TRUE(addSchedule(state));  // again: one line, no error
  EXPECT_EQ(table(), want);
  // Only the copy is in bin: no temporary from either install is left beside it.
  EXPECT_EQ(home.list(".config/harrowind/bin"), std::vector<std::string>{"harrowind-setup"});
}

// The copy is written only when it is not already the running program's
// bytes in a file the task can run: an install that finds the same version
// there leaves it as it is.
TEST_F(ScheduleFixture, TheCopyIsWrittenOnlyWhenItDiffers) {
  namespace fs = std::filesystem;
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self);
  const std::string program = *testsupport::TempHome::readAbsolute(*self);
  // Each case names what sits at the copy's place before addSchedule and whether the copy must
  // then be written; of these, only an executable regular file with the running program's bytes is
  // left alone.
  static const struct {
    const char* name;
    const char* prepare;  // what is at the copy's place beforehand
    bool written;
  } cases[] = {
      {"no copy yet", "none", true},
      {"the same bytes", "same", false},
      {"one byte changed", "flipped", true},
      {"the same bytes, not executable", "same-0600", true},
      {"a link to the same bytes", "link", true},
  };
  // Each case uses its own home h, not the fixture's, so no case finds a copy left by another.
  for (const auto& c : cases) {
    testsupport::TempHome h;
    h.addProgram("crontab", kFakeCrontab);
    const std::string dir = h.path(".config/harrowind");
    const std::string copy = programCopyPath(dir);
    const std::string p = c.prepare;
    // The bin directory is made first so every preparation below can put a file in it; for "none"
    // it stays empty.
    fs::create_directories(platform::DirName(copy));
    if (p == "same" || p == "same-0600") {
      fs::copy_file(*self, copy);
      // "same" gets owner_all (0700); "same-0600" gets read and write only, so its bytes match but
      // it cannot be run.
      fs::permissions(copy, p == "same" ? fs::perms::owner_all
                                        : fs::perms::owner_read | fs::perms::owner_write);
    } else if (p == "flipped") {
      std::string bytes = program;
      // Flips the lowest bit of the middle byte, e.g. index 500 of a 1000-byte program: the size
      // stays the same, so only a byte comparison notices the change.
      bytes[bytes.size() / 2] ^= 1;
      h.write(".config/harrowind/bin/harrowind-setup", bytes, 0700);
    } else if (p == "link") {
      fs::copy_file(*self, h.path("elsewhere"));
      fs::permissions(h.path("elsewhere"), fs::perms::owner_all);
      // The copy's place holds a symlink to an executable with the same bytes; it must be replaced
      // by a regular file, which symlink_status checks below.
      fs::create_symlink(h.path("elsewhere"), copy);
    }
    // Writing is detected through temporaries: the hook counts createTemp calls in the copy's
    // directory and passes each one on to SystemEnv, so the temporary is really made.
    int temps = 0;  // temporaries made beside the copy
    {
      // The block confines this TestEnv, and the hook that captures temps and copy, to the one
      // addSchedule call.
      testsupport::TestEnv env;
      env.createTempHook = [&](const std::string& d, const std::string& prefix) {
        if (d == platform::DirName(copy)) ++temps;
        return platform::SystemEnv().createTemp(d, prefix);
      };
      ASSERT_TRUE(addSchedule(dir)) << c.name;
    }
    // At least one temporary beside the copy means the copy was written; none means it was left
    // alone.
    EXPECT_EQ(temps > 0, c.written) << c.name;
    // symlink_status does not follow links, so in the "link" case this fails while a symlink is
    // still at the copy's place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << c.name;
    // Compared with EXPECT_TRUE, so a failure reports only the case name and not the program's
    // bytes.
    EXPECT_TRUE(h.read(".config/harrowind/bin/harrowind-setup") == program) << c.name;
    EXPECT_EQ(h.mode(".config/harrowind/bin/harrowind-setup"), 0700) << c.name;
  }
}

TEST_F(ScheduleFixture, NoTableYetCountsAsEmpty) {
  ASSERT_TRUE(addSchedule(state));
  EXPECT_EQ(table(), line(state) + "\n");
}

// Shell quoting closes the single quote, adds an escaped quote and reopens it, so o'neil is
// written as o'\''neil; a % is escaped as \% because cron turns a bare % into a line break, so
// 100% becomes 100\% inside the quotes.
TEST_F(ScheduleFixture, CronLineQuotesForShellAndCron) {
  EXPECT_EQ(*cronLine(kTaskName, "/home/o'neil", {"/home/o'neil/100%/harrowind-setup", kArgs}),
            "0 12 * * * HOME='/home/o'\\''neil' '/home/o'\\''neil/100\\%/harrowind-setup' "
            "--update --scheduled-update # Harrowind Model Refresh");
}

// The line carries the home and the copy only: a tool's own locations live in
// the state file, so none of them can break or extend the line.
TEST_F(ScheduleFixture, ToolLocationsStayOutOfTheLine) {
  // One tool location holds a line break followed by schedule fields and another a backslash
  // before %; either would break the line if it reached it, yet the table still equals the plain
  // line.
  home.setenv("CODEX_HOME", home.path("codex\n* * * * * touch pwned #"));
  home.setenv("HERMES_HOME", home.path("100\\%"));
  ASSERT_TRUE(addSchedule(state));
  EXPECT_EQ(table(), line(state) + "\n");
}

// Each value is refused before any write: the table keeps its one line, crontab is never called
// (no crontab.log) and no copy is created.
TEST_F(ScheduleFixture, ValuesTheLineCannotCarryAreRefusedBeforeAnyWrite) {
  // Line breaks, carriage returns and a backslash before % are refused whether they come from the
  // state directory, which the copy path is built from, or from the home, which goes into HOME=;
  // the home case uses a state directory outside the temporary home.
  static const struct {
    const char* name;
    std::string stateDir;
    const char* home;  // the home directory, when not the test's
    const char* want;
  } cases[] = {
      {"line break in the state directory", home.path("x\n* * * * * touch pwned #"), nullptr,
       "the program copy's path holds a control character"},
      {"carriage return in the state directory", home.path("x\r"), nullptr,
       "the program copy's path holds a control character"},
      {"backslash before percent in the state directory", home.path("a\\%b"), nullptr,
       "the program copy's path holds a backslash before \"%\", which cron cannot carry"},
      {"backslash before percent in the home", "/tmp/hw-none/state", "/tmp/a\\%b",
       "the home directory holds a backslash before \"%\", which cron cannot carry"},
  };
  // The fixture's home is reused across cases, so crontab.log staying absent means no case called
  // crontab.
  for (const auto& c : cases) {
    home.write("crontab.txt", "5 * * * * backup.sh\n");
    const std::string realHome = home.home();
    // HOME is swapped only around addSchedule and put back before the assertions, since an ASSERT
    // that returns early would otherwise leave the test's HOME changed.
    if (c.home) home.setenv("HOME", c.home);
    auto s = addSchedule(c.stateDir);
    home.setenv("HOME", realHome);
    ASSERT_FALSE(s) << c.name;
    // The message is the set-up prefix plus the reason, with no hint to run --update by hand.
    EXPECT_EQ(s.error().Message(),
              std::string("could not set up the daily model refresh: ") + c.want)
        << c.name;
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
  // A failed install writes no marker, but the copy made before the scheduler call stays.
  EXPECT_FALSE(home.exists(".config/harrowind/model-refresh.task"));
  EXPECT_TRUE(home.exists(".config/harrowind/bin/harrowind-setup"));  // the copy stays

  // With no output, the message falls back to the exit status.
  home.write("failinstall", "");
  EXPECT_EQ(addSchedule(state).error().Message(),
            "could not set up the daily model refresh: crontab: exit status 1; run --update by "
            "hand");
}

// With no crontab on PATH the failure reads as a lookup error; a systemctl whose user manager is
// down makes addSchedule fall back to crontab and end in the same error.
TEST_F(ScheduleFixture, MissingSchedulerAndCopyFailure) {
  std::filesystem::remove(home.binDir() + "/crontab");
  EXPECT_EQ(addSchedule(state).error().Message(),
            "could not set up the daily model refresh: crontab: executable file not found in "
            "$PATH; run --update by hand");
  // A systemctl without a user manager leaves the same error.
  managerUp();
  home.write("../systemd/down", "");
  EXPECT_EQ(addSchedule(state).error().Message(),
            "could not set up the daily model refresh: crontab: executable file not found in "
            "$PATH; run --update by hand");

  // A plain file where the bin directory belongs makes the copy fail, with crontab back and an
  // empty table, so the failure is the copy's: the message keeps the prefix but carries no hint to
  // run --update by hand.
  home.write("other/bin", "a file where the directory should be");
  home.write("crontab.txt", "");
  home.addProgram("crontab", kFakeCrontab);
  auto s = addSchedule(home.path("other"));
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message().rfind("could not set up the daily model refresh: ", 0), 0u);
  EXPECT_EQ(s.error().Message().find("run --update by hand"), std::string::npos);
}

// Removal takes our line from the table and keeps the other one, and it empties the state
// directory: marker, run log and copy all go.
TEST_F(ScheduleFixture, RemoveDeletesLineMarkerLogAndCopy) {
  home.write("crontab.txt", "5 * * * * backup.sh\n");
  ASSERT_TRUE(addSchedule(state));
  ASSERT_TRUE(appendScheduledRun(state, "Codex: done\n", false));
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_EQ(table(), "5 * * * * backup.sh\n");
  EXPECT_FALSE(scheduleExists());
  EXPECT_EQ(home.list(".config/harrowind"), std::vector<std::string>{});
}

// With no marker nothing records a task, so removal calls no scheduler and leaves a matching line
// in the table, but it still deletes the bin directory and the copy.
TEST_F(ScheduleFixture, RemoveWithoutMarkerRunsNoSchedulerButDeletesCopy) {
  home.write("crontab.txt", line(state) + "\n");
  home.write(".config/harrowind/bin/harrowind-setup", "old copy", 0700);
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_FALSE(home.exists("crontab.log"));
  EXPECT_EQ(table(), line(state) + "\n");  // a task we did not record stays
  EXPECT_FALSE(home.exists(".config/harrowind/bin"));
}

// A line removed by hand does not make removal fail; the marker goes, and so does a
// model-refresh.xml in the state directory.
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

// With a user manager answering, addSchedule probes it with show --property=Version, writes the
// units, reloads and enables the timer; crontab is never called, and the marker gets a second
// line, systemd-timer.
TEST_F(ScheduleFixture, TimerWhenTheUserManagerAnswers) {
  managerUp();
  ASSERT_TRUE(addSchedule(state));
  EXPECT_EQ(systemctlCalls(),
            "--user show --property=Version\n--user daemon-reload\n"
            "--user enable --now harrowind-model-refresh.timer\n");
  EXPECT_FALSE(home.exists("crontab.log"));
  // The service unit runs the copy with kArgs; both units are compared with what serviceUnit and
  // timerUnit build.
  EXPECT_EQ(home.read(kServiceRel), *serviceUnit(kTaskName, {programCopyPath(state), kArgs}));
  EXPECT_EQ(home.read(kTimerRel), timerUnit(kTaskName));
  EXPECT_EQ(home.mode(kTimerRel), 0600);
  EXPECT_EQ(home.read(".config/harrowind/model-refresh.task"),
            "Harrowind Model Refresh\nsystemd-timer\n");
  EXPECT_TRUE(scheduleExists());

  // The call log is emptied so the search below sees only the removal's calls.
  home.write("../systemd/calls", "");
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_NE(systemctlCalls().find("--user disable --now harrowind-model-refresh.timer\n"),
            std::string::npos);
  EXPECT_FALSE(home.exists(kTimerRel));
  EXPECT_FALSE(home.exists(kServiceRel));
  EXPECT_FALSE(home.exists("../systemd/enabled-harrowind-model-refresh.timer"));
  EXPECT_EQ(home.list(".config/harrowind"), std::vector<std::string>{});
}

// When the probe finds no manager, only the probe is called, and the task goes to crontab with a
// one-line marker.
TEST_F(ScheduleFixture, CrontabWhenNoUserManagerAnswers) {
  managerUp();
  home.write("../systemd/down", "");
  ASSERT_TRUE(addSchedule(state));
  EXPECT_EQ(systemctlCalls(), "--user show --property=Version\n");
  EXPECT_EQ(table(), line(state) + "\n");
  EXPECT_FALSE(home.exists(kTimerRel));
  EXPECT_EQ(home.read(".config/harrowind/model-refresh.task"), "Harrowind Model Refresh\n");
}

// A task moves with the machine: the older one goes once the new one is there,
// and removal takes away exactly what the marker names, plus a line an older
// version left.
TEST_F(ScheduleFixture, TaskMovesBetweenCrontabAndTimer) {
  // The first install has no systemctl and goes to crontab; after managerUp the second install
  // enables the timer and then removes our crontab line.
  home.write("crontab.txt", "5 * * * * backup.sh\n");
  ASSERT_TRUE(addSchedule(state));  // no systemctl yet: crontab
  managerUp();
  ASSERT_TRUE(addSchedule(state));
  EXPECT_EQ(table(), "5 * * * * backup.sh\n");
  EXPECT_TRUE(home.exists("../systemd/enabled-harrowind-model-refresh.timer"));

  // Our line is written back by hand; removal takes the timer away and this line too.
  home.write("crontab.txt", "5 * * * * backup.sh\n" + line(state) + "\n");  // left by hand
  ASSERT_TRUE(removeSchedule(state));
  EXPECT_EQ(table(), "5 * * * * backup.sh\n");
  EXPECT_FALSE(home.exists("../systemd/enabled-harrowind-model-refresh.timer"));

  // Installs again as a timer; then, with the manager down, the next install writes the crontab
  // line and removes the timer unit.
  ASSERT_TRUE(addSchedule(state));
  home.write("../systemd/down", "");
  ASSERT_TRUE(addSchedule(state));  // the manager is gone: back to crontab
  EXPECT_EQ(table(), "5 * * * * backup.sh\n" + line(state) + "\n");
  EXPECT_FALSE(home.exists(kTimerRel));
}

// A refused enable is flattened like a crontab failure, and nothing of the timer is left: no units
// and no marker.
TEST_F(ScheduleFixture, TimerRefusedByTheManager) {
  managerUp();
  home.write("../systemd/fail-enable", "Failed to enable unit:\n\taccess denied\n");
  auto s = addSchedule(state);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "could not set up the daily model refresh: systemctl: Failed to enable unit: access "
            "denied; run --update by hand");
  EXPECT_FALSE(home.exists(kTimerRel));
  EXPECT_FALSE(home.exists(kServiceRel));
  EXPECT_FALSE(home.exists(".config/harrowind/model-refresh.task"));

  // A timer that cannot be disabled while it is still enabled stays recorded.
  std::filesystem::remove(home.path("../systemd/fail-enable"));
  ASSERT_TRUE(addSchedule(state));
  home.write("../systemd/fail-disable", "Access denied\n");
  EXPECT_EQ(removeSchedule(state).error().Message(),
            "could not remove the daily refresh task: systemctl: Access denied");
  EXPECT_TRUE(home.exists(".config/harrowind/model-refresh.task"));
}

// isRunningProgram compares the file a path names with the running binary, not the path text: the
// copy has the same bytes but is another file, while a path through a symlinked directory or with
// /./ names the binary itself; a missing path gives false.
TEST_F(ScheduleFixture, TheCopyIsKnownByIdentityNotSpelling) {
  ASSERT_TRUE(addSchedule(state));
  const std::string copy = programCopyPath(state);
  EXPECT_FALSE(isRunningProgram(copy));
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self);
  EXPECT_TRUE(isRunningProgram(*self));
  home.symlink(platform::DirName(*self), "linked");
  EXPECT_TRUE(isRunningProgram(home.path("linked/" + platform::BaseName(*self))));
  EXPECT_TRUE(isRunningProgram(platform::DirName(*self) + "/./" + platform::BaseName(*self)));
  EXPECT_FALSE(isRunningProgram(home.path("nothing here")));
}

// Before any run there is no last run; each entry is a header == <UTC time>: ok or failed, then
// the report, which gets a line break when it has none.
TEST_F(ScheduleFixture, LogKeepsTheLastRunsWithinItsBound) {
  EXPECT_EQ(lastScheduledRun(state), std::nullopt);
  testsupport::TestEnv env;
  // The clock is fixed so that the headers can be compared as text.
  env.nowHook = [] { return platform::UtcTime{2026, 3, 4, 12, 0, 7, 0}; };
  ASSERT_TRUE(appendScheduledRun(state, "Codex: done\n", false));
  ASSERT_TRUE(appendScheduledRun(state, "Codex: error: could not reach the models endpoint", true));
  EXPECT_EQ(home.read(".config/harrowind/model-refresh.log"),
            "== 2026-03-04 12:00:07 UTC: ok\nCodex: done\n"
            "== 2026-03-04 12:00:07 UTC: failed\nCodex: error: could not reach the models "
            "endpoint\n");
  auto last = lastScheduledRun(state);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->when, "2026-03-04 12:00:07 UTC");
  EXPECT_TRUE(last->failed);

  // Many runs later the log is still small, ends with the newest run and
  // starts with a whole entry.
  const std::string report(1000, 'x');
  // Sixty reports of 1000 x's each; with its header an entry takes 1032 bytes, about 62 KB in all,
  // so the log must be cut to between 30 and 32 KiB. Days 1 to 59 give 12:01:00 to 12:59:00 and
  // day 60 gives 12:00:01, so the newest entry has the smallest time: the last run is read from
  // the last entry, not from the latest time.
  for (int day = 1; day <= 60; ++day) {
    env.nowHook = [day] { return platform::UtcTime{2026, 5, 1, 12, day % 60, day / 60, 0}; };
    ASSERT_TRUE(appendScheduledRun(state, report + "\n", false));
  }
  const std::string log = home.read(".config/harrowind/model-refresh.log").value_or("");
  EXPECT_LE(log.size(), 32u * 1024);
  EXPECT_GE(log.size(), 30u * 1024);
  // The cut keeps whole entries, so the log begins with a header.
  EXPECT_EQ(log.rfind("== ", 0), 0u);
  EXPECT_EQ(lastScheduledRun(state)->when, "2026-05-01 12:00:01 UTC");
  EXPECT_FALSE(lastScheduledRun(state)->failed);
}

}  // namespace
}  // namespace setup
