// The scheduler on Windows: the Task Scheduler's command-line tool,
// %SystemRoot%\System32\schtasks.exe, with a 12-second limit per run.
#include <chrono>

#include "platform/env.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

constexpr std::chrono::seconds kSchedulerLimit{12};

}  // namespace

std::vector<Scheduler> Schedulers() { return {Scheduler::kTaskScheduler}; }

SchedulerRun RunScheduler(Scheduler s, const std::vector<std::string>& args,
                          const std::string& input) {
  if (s != Scheduler::kTaskScheduler) {
    return SchedulerRun{false, "", base::New("not available on this system")};
  }
  const std::string tool =
      JoinPath({Getenv("SystemRoot").value_or("C:\\Windows"), "System32", SchedulerName(s)});
  base::Result<ProcessResult> run = RunProgram(tool, args, input, kSchedulerLimit);
  // schtasks.exe writes its messages in the OEM code page, not UTF-8.
  if (run) run->output = FromOEM(run->output);
  return SchedulerRunOf(run);
}

const char* ProgramFileName() { return "harrowind-setup.exe"; }

const char* LauncherFileName() { return "harrowind-setup-task.exe"; }

}  // namespace platform
