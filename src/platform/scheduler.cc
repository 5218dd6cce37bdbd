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

}  // namespace platform
