// The schedulers off Windows: systemctl and crontab, each found on PATH and
// run with the same 12-second limit.
#include <chrono>

#include "platform/process.h"
#include "platform/scheduler.h"

namespace platform {

namespace {

constexpr std::chrono::seconds kSchedulerLimit{12};

}  // namespace

std::vector<Scheduler> Schedulers() { return {Scheduler::kSystemdUser, Scheduler::kCrontab}; }

SchedulerRun RunScheduler(Scheduler s, const std::vector<std::string>& args,
                          const std::string& input) {
  SchedulerRun run;
  auto path = s == Scheduler::kTaskScheduler ? std::nullopt : FindExecutable(SchedulerName(s));
  if (!path) {
    run.err = base::New("executable file not found in $PATH");
    return run;
  }
  return SchedulerRunOf(RunProgram(*path, args, input, kSchedulerLimit));
}

const char* ProgramFileName() { return "harrowind-setup"; }

const char* LauncherFileName() { return ""; }

std::string_view LauncherImage() { return {}; }

}  // namespace platform
