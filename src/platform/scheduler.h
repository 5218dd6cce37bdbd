// The system's schedulers for a daily task: schtasks.exe on Windows; a systemd
// user manager (systemctl --user) or the user's crontab elsewhere. This layer
// only finds and runs them; what a task looks like is the caller's, and so is
// the wording of errors: a run reports whether it succeeded, what the
// scheduler printed and why it failed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/process.h"

namespace platform {

enum class Scheduler {
  kTaskScheduler,  // Windows: %SystemRoot%\System32\schtasks.exe
  kSystemdUser,    // systemctl --user, found on PATH
  kCrontab,        // crontab, found on PATH
};

// One run of a scheduler program.
struct SchedulerRun {
  bool ok = false;
  std::string output;              // standard output and error, as printed
  std::optional<base::Error> err;  // why it failed, when it did
};

// Turns one finished run of the scheduler program into its report: a failure
// to start, or an exit status other than 0, is an error.
SchedulerRun SchedulerRunOf(const base::Result<ProcessResult>& r);

// Returns the schedulers of this system in the order they are tried: the Task
// Scheduler on Windows; the systemd user manager, then crontab elsewhere.
std::vector<Scheduler> Schedulers();

// Returns the scheduler's file name, which error texts carry: "schtasks.exe",
// "systemctl" or "crontab".
const char* SchedulerName(Scheduler s);

// Runs the scheduler's program with args and input on its standard input,
// killed after 12 seconds. Fails (err set) when the program is not there
// ("executable file not found in $PATH"), cannot start, times out or exits
// with a status other than 0.
SchedulerRun RunScheduler(Scheduler s, const std::vector<std::string>& args,
                          const std::string& input = "");

// Returns the file name of this program on this system ("harrowind-setup.exe"
// on Windows, "harrowind-setup" elsewhere).
const char* ProgramFileName();

// Returns the file name of the windowless starter that the Windows task runs
// next to the program copy ("harrowind-setup-task.exe"); empty elsewhere,
// where scheduled programs run without a window anyway.
const char* LauncherFileName();

// Returns the bytes of that starter, which this program carries inside;
// empty where LauncherFileName is.
std::string_view LauncherImage();

}  // namespace platform
