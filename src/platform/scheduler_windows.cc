// The daily task on Windows: the Task Scheduler's command-line tool,
// %SystemRoot%\System32\schtasks.exe, with a 12-second limit per run. The task
// runs in the user's own environment, so the command carries no variables.
#include <chrono>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

constexpr std::chrono::seconds kSchedulerLimit{12};

SchedulerRun runSchtasks(const std::vector<std::string>& args) {
  const std::string tool =
      JoinPath({Getenv("SystemRoot").value_or("C:\\Windows"), "System32", SchedulerName()});
  base::Result<ProcessResult> run = RunProgram(tool, args, "", kSchedulerLimit);
  // schtasks.exe writes its messages in the OEM code page, not UTF-8.
  if (run) run->output = FromOEM(run->output);
  return SchedulerRunOf(run);
}

}  // namespace

const char* SchedulerName() { return "schtasks.exe"; }

const char* ProgramFileName() { return "harrowind-setup.exe"; }

// The command is one argument: the program in double quotes, then its own
// arguments, as the scheduler stores and later runs it.
SchedulerRun CreateDailyTask(const std::string& name, const TaskCommand& command) {
  std::string line = "\"" + command.program + "\"";
  for (const std::string& a : command.args) line += " " + a;
  return runSchtasks({"/Create", "/F", "/SC", "DAILY", "/ST", "12:00", "/TN", name, "/TR", line});
}

SchedulerRun DeleteTask(const std::string& name) {
  return runSchtasks({"/Delete", "/TN", name, "/F"});
}

SchedulerRun QueryTask(const std::string& name) { return runSchtasks({"/Query", "/TN", name}); }

}  // namespace platform
