// What both systems' schedulers share: reading one run of the scheduler program.
#include "platform/scheduler.h"

namespace platform {

SchedulerRun SchedulerRunOf(const base::Result<ProcessResult>& r) {
  SchedulerRun run;
  if (!r) {
    run.err = r.error();
    return run;
  }
  run.output = r->output;
  if (r->exitCode != 0) {
    run.err = base::New("exit status " + std::to_string(r->exitCode));
    return run;
  }
  run.ok = true;
  return run;
}

const char* SchedulerName(Scheduler s) {
  switch (s) {
    case Scheduler::kTaskScheduler:
      return "schtasks.exe";
    case Scheduler::kSystemdUser:
      return "systemctl";
    case Scheduler::kCrontab:
      return "crontab";
  }
  return "scheduler";
}

}  // namespace platform
