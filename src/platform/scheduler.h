// The system's scheduler for a daily task: schtasks.exe on Windows, the
// user's crontab elsewhere. The caller words the errors; a run here reports
// only whether it succeeded, what the scheduler printed and why it failed.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace platform {

// What the task runs: a program with arguments, and the variables it needs
// (schtasks.exe runs tasks in the user's own environment and ignores them).
struct TaskCommand {
  std::string program;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
};

// One run of the scheduler.
struct SchedulerRun {
  bool ok = false;
  std::string output;              // standard output and error, as printed
  std::optional<base::Error> err;  // why it failed, when it did
};

// Turns one finished run of the scheduler program into its report: a failure
// to start, or an exit status other than 0, is an error.
SchedulerRun SchedulerRunOf(const base::Result<ProcessResult>& r);

// Returns the scheduler's file name, which error texts carry: "schtasks.exe"
// on Windows, "crontab" elsewhere.
const char* SchedulerName();

// Returns the file name of this program on this system ("harrowind-setup.exe"
// on Windows, "harrowind-setup" elsewhere).
const char* ProgramFileName();

// Creates the task called name, daily at 12:00, replacing one of that name.
SchedulerRun CreateDailyTask(const std::string& name, const TaskCommand& command);

// Deletes the task called name; fails when there is none.
SchedulerRun DeleteTask(const std::string& name);

// Succeeds exactly when a task called name exists.
SchedulerRun QueryTask(const std::string& name);

// Returns the crontab line of a task off Windows: daily at 12:00, each
// variable assigned before the command, every value and the program
// single-quoted for the shell with "%" escaped for cron, and "# " + name at
// its end. Never fails; control characters must be refused before. Defined
// off Windows only.
std::string CronLine(const std::string& name, const TaskCommand& command);

}  // namespace platform
