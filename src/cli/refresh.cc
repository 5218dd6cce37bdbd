// The model refresh (--update): the setup layer renews the recorded tools'
// model lists; here each tool's report is printed and the scheduled run's log
// kept.
#include "setup/refresh.h"

#include <iostream>
#include <sstream>
#include <utility>

#include "cli/batch.h"
#include "cli/dry_run.h"
#include "cli/modes.h"
#include "setup/config.h"
#include "setup/schedule.h"

namespace cli {

base::Status refresh(const std::vector<setup::Selection>& tools, const std::string& key,
                     bool scheduled, std::ostream& out, bool dryRun) {
  const base::Context ctx = base::Background();
  // A scheduled run's report also goes to its log, where the user can see it.
  std::ostringstream report;
  std::ostream& w = scheduled && !dryRun ? report : out;
  setup::RefreshOptions options;
  if (scheduled) options.scope = setup::RefreshScope::Scheduled;
  if (dryRun) options.writes = setup::RefreshWrites::PlanOnly;
  options.lockNotice = &out;
  auto run = setup::refreshModels(ctx, tools, key, options, [&](const setup::RefreshedTool& t) {
    if (t.notOurs) {
      // The user pointed the tool at another provider: said, and left alone.
      printLine(w, t.outcome.tool.row.name + ": " + targets::ErrNotOurs.text,
                setup::secretsOf(t.config));
    } else if (dryRun) {
      printDraft(w, t.plan, setup::secretsOf(t.config));
    } else {
      printOutcome(w, t.outcome, setup::secretsOf(t.config));
    }
  });
  if (!run) return base::Fail(std::move(run.error()));
  if (run->idle) {
    if (dryRun) {
      out << (run->taskExists
                  ? "A real run would remove the daily model refresh task.\n"
                  : "A real run would leave the setup state and the daily task as they are.\n");
    }
    return {};
  }
  if (scheduled && !dryRun) {
    out << report.str();
    if (auto s = setup::appendScheduledRun(run->stateDir, report.str(), run->failed); !s) {
      out.flush();
      std::cerr << "warning: could not log the scheduled refresh: " << s.error().Message() << "\n";
    }
  }
  if (run->counted == 0 && !scheduled) out << "No configured model lists to refresh.\n";
  // The refresh itself never saves the state or sets up the task.
  if (dryRun) out << "A real run would leave the setup state and the daily task as they are.\n";
  if (run->failed) return base::Fail("some model lists could not be refreshed");
  return {};
}

}  // namespace cli
