// Batch mode: validate the keys offline, run the shared review, apply each
// tool with its report printed at once, then save the setup state.
#include "cli/batch.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "catalog/catalog.h"
#include "cli/dry_run.h"
#include "cli/modes.h"
#include "setup/config.h"
#include "setup/keys.h"
#include "setup/lock.h"
#include "setup/mask.h"
#include "setup/state.h"

namespace cli {

void printLine(std::ostream& out, std::string_view text, const setup::Secrets& keys) {
  out << setup::safeLine(text, keys) << '\n';
}

bool printOutcome(std::ostream& out, const setup::ToolOutcome& outcome,
                  const setup::Secrets& keys) {
  std::string status = "done";
  if (outcome.err) status = "error: " + outcome.err->Message();
  printLine(out, outcome.tool.row.name + ": " + status, keys);
  for (const std::string& backup : outcome.result.backups) {
    if (!backup.empty()) printLine(out, "  backup: " + backup, keys);
  }
  for (const std::string& warning : outcome.result.warnings) {
    printLine(out, "  warning: " + warning, keys);
  }
  // The note tells the user what to do next, which only holds after success.
  if (!outcome.err && !outcome.result.note.empty()) {
    printLine(out, "  " + outcome.result.note, keys);
  }
  out.flush();
  return outcome.err.has_value();
}

base::Status runBatch(const std::vector<setup::Selection>& selected, const std::string& base,
                      const std::string& key, const std::string& webKey, targets::Mode mode,
                      std::ostream& out, std::ostream& err, bool dryRun) {
  const base::Context ctx = base::Background();
  targets::Config cfg = setup::newConfig(base);

  std::vector<setup::ToolPlan> plans;
  // Held from the first read of a tool's files to the saved state, so that a
  // second run neither plans from files this one is changing nor loses its
  // tools from the state file. A dry run only reads, and writes nothing, not
  // even the lock file.
  base::Result<setup::SetupLock> lock;
  if (mode == targets::Mode::Remove) {
    if (!dryRun) {
      lock = setup::lockSetup(&err);
      if (!lock) return base::Fail(std::move(lock.error()));
    }
    for (const setup::Selection& t : selected) {
      plans.push_back(dryRun ? setup::planRemoval(t) : setup::ToolPlan{t, {}, std::nullopt});
    }
  } else {
    cfg.addModels = std::any_of(selected.begin(), selected.end(), [](const setup::Selection& t) {
      return t.row.kind == targets::KindModels;
    });
    if (auto ok = setup::validateKey(key); !ok) return ok;
    const std::string web = webKey.empty() ? key : webKey;
    if (auto ok = setup::validateKey(web); !ok) return ok;
    cfg.modelsKey = key;
    cfg.webKey = web;
    if (!dryRun) {
      lock = setup::lockSetup(&err);
      if (!lock) return base::Fail(std::move(lock.error()));
    }

    const setup::KeyCheck check = [&base](const base::Context& c, const std::string& k) {
      return catalog::CheckKey(c, base, k);
    };
    const setup::ModelFetch fetch = [](const base::Context& c, const std::string& b,
                                       const std::string& k) {
      return catalog::FetchModels(c, b, k);
    };
    // The key checks and the fetch go out together: one wait for the gateway.
    setup::ReviewOptions options{.requests = setup::Requests::SideBySide};
    if (dryRun) options.drafts = setup::Drafts::Keep;
    setup::ReviewReady ready = setup::prepareReview(ctx, selected, check, fetch, cfg, options);
    if (ready.err) return base::Fail(std::move(*ready.err));
    if (!ready.warning.empty()) printLine(err, "warning: " + ready.warning, setup::secretsOf(cfg));
    cfg = std::move(ready.config);
    plans = std::move(ready.plans);
  }

  if (dryRun) {
    bool failed = false;
    for (const setup::ToolPlan& plan : plans)
      failed = printDraft(out, plan, setup::secretsOf(cfg)) || failed;
    return finishBatchDryRun(plans, cfg, mode, failed, out);
  }

  // The state file holds the user's values that installs replaced: a run that
  // could not record or find them must not touch a single tool file.
  auto statePath = setup::statePath();
  if (!statePath) return base::Fail(std::move(statePath.error()));
  if (auto state = setup::readState(*statePath); !state)
    return base::Fail(std::move(state.error()));

  std::vector<setup::ToolOutcome> outcomes;
  std::optional<base::Error> failure;
  setup::ApplyRun run(std::move(plans), cfg, mode);
  while (!run.done()) {
    outcomes.push_back(run.next());
    if (printOutcome(out, outcomes.back(), setup::secretsOf(cfg))) {
      failure = base::New("some tools could not be configured");
    }
  }

  auto saved = setup::saveSetup(outcomes, cfg, mode);
  if (!saved) {
    if (!failure) return saved;
    return base::Fail(base::Join({std::move(*failure), std::move(saved.error())}));
  }
  if (failure) return base::Fail(std::move(*failure));
  return {};
}

}  // namespace cli
