// The daily task on Windows, under Wine with the stand-in schtasks.exe in the
// prefix: the definition it is given, read back as the Task Scheduler reads
// it, the windowless starter next to the program copy, and the starter
// running the copy with its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "setup/schedule.h"
#include "support/temp_home.h"
#include "targets/files.h"

namespace setup {
namespace {

// Returns UTF-16LE text after a byte-order mark as UTF-8, for the ASCII this
// test's paths hold; anything else becomes "?". "<no BOM>" when it has none.
std::string fromUtf16(const std::string& bytes) {
  if (bytes.rfind("\xFF\xFE", 0) != 0) return "<no BOM>";
  std::string out;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const unsigned unit = static_cast<unsigned char>(bytes[i]) |
                          (static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    out += unit < 0x80 ? static_cast<char>(unit) : '?';
  }
  return out;
}

// Returns the text of the first element named tag; "<none>" when absent.
std::string element(const std::string& xml, const std::string& tag) {
  const size_t open = xml.find("<" + tag + ">");
  if (open == std::string::npos) return "<none>";
  const size_t start = open + tag.size() + 2;
  return xml.substr(start, xml.find("</" + tag + ">", start) - start);
}

std::string schtasksDir() { return platform::Getenv("HW_SCHTASKS_DIR").value_or(""); }

std::string readAll(const std::string& path) {
  return platform::CurrentEnv().readFile(path).value_or("<unreadable>");
}

TEST(ScheduleWindowsTest, TaskComesFromTheDefinitionAndRunsTheStarter) {
  testsupport::TempHome home;
  const std::string state = home.path("AppData/Roaming/harrowind");
  ASSERT_TRUE(addSchedule(state));

  const std::string xml =
      fromUtf16(readAll(platform::JoinPath({schtasksDir(), "task-Harrowind Model Refresh.txt"})));
  const std::string starter = platform::JoinPath({state, "bin", "harrowind-setup-task.exe"});
  static const struct {
    const char* tag;
    std::string want;
  } fields[] = {
      {"StartBoundary", "2025-01-01T12:00:00"},
      {"DaysInterval", "1"},
      {"StartWhenAvailable", "true"},
      {"DisallowStartIfOnBatteries", "false"},
      {"StopIfGoingOnBatteries", "false"},
      {"ExecutionTimeLimit", "PT1H"},
      {"Command", starter},
      {"Arguments", "--update --scheduled-update"},
  };
  for (const auto& f : fields) EXPECT_EQ(element(xml, f.tag), f.want) << f.tag << "\n" << xml;
  EXPECT_EQ(readAll(platform::JoinPath({schtasksDir(), "schtasks.log"}))
                .rfind("/Create\n/F\n/TN\nHarrowind Model Refresh\n/XML\n", 0),
            0u);

  EXPECT_EQ(readAll(starter), std::string(platform::LauncherImage()));
  EXPECT_TRUE(platform::CurrentEnv().stat(programCopyPath(state)));
  // The definition file went once the scheduler had read it.
  EXPECT_EQ(home.list("AppData/Roaming/harrowind"),
            (std::vector<std::string>{"bin", "model-refresh.task"}));

  ASSERT_TRUE(removeSchedule(state));
  EXPECT_FALSE(platform::CurrentEnv().stat(starter));
  EXPECT_FALSE(home.exists("AppData/Roaming/harrowind/bin"));
}

TEST(ScheduleWindowsTest, PathsTheSchedulerWouldExpandAreRefused) {
  testsupport::TempHome home;
  const std::string state = home.path("a%USERNAME%b/harrowind");
  auto s = addSchedule(state);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Message(),
            "could not set up the daily model refresh: the program copy's path holds two \"%\", "
            "which the Task Scheduler would expand");
  EXPECT_FALSE(home.exists("a%USERNAME%b"));
}

// The starter, put next to a stand-in for the copy (the stand-in scheduler,
// which logs its arguments), runs it with its own arguments and ends with
// its exit status.
TEST(ScheduleWindowsTest, StarterRunsTheCopyWithItsArguments) {
  testsupport::TempHome home;
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self);
  const std::string dir = home.path("bin dir");
  ASSERT_TRUE(targets::WriteFile(
      platform::JoinPath({dir, "harrowind-setup.exe"}),
      readAll(platform::JoinPath({platform::DirName(*self), "schtasks.exe"})), 0700));
  const std::string starter = platform::JoinPath({dir, "harrowind-setup-task.exe"});
  ASSERT_TRUE(targets::WriteFile(starter, std::string(platform::LauncherImage()), 0700));

  static const struct {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"/Query", "/TN", "a \"quoted\" name"}, 1},  // no such task: the stand-in fails
      {{"/Create", "/TN", "x", "/TR", "C:\\a b\\c.exe --flag"}, 0},
  };
  for (const auto& c : cases) {
    (void)platform::CurrentEnv().remove(platform::JoinPath({schtasksDir(), "schtasks.log"}));
    auto r = platform::RunProgram(starter, c.args, "", std::chrono::seconds(60));
    ASSERT_TRUE(r) << r.error().Message();
    EXPECT_EQ(r->exitCode, c.status) << c.args[0];
    std::string want;
    for (const std::string& a : c.args) want += a + "\n";
    EXPECT_EQ(readAll(platform::JoinPath({schtasksDir(), "schtasks.log"})), want + "\n")
        << c.args[0];
  }
}

TEST(ScheduleWindowsTest, TheRunningProgramIsKnownByIdentityInAnyCase) {
  auto self = platform::ExecutablePath();
  ASSERT_TRUE(self);
  std::string other = *self;
  for (char& ch : other) {
    if (ch >= 'a' && ch <= 'z') {
      ch = static_cast<char>(ch - 'a' + 'A');
    } else if (ch >= 'A' && ch <= 'Z') {
      ch = static_cast<char>(ch - 'A' + 'a');
    }
  }
  ASSERT_NE(other, *self);
  EXPECT_TRUE(isRunningProgram(other));
  EXPECT_FALSE(isRunningProgram(*self + ".other"));
}

}  // namespace
}  // namespace setup
