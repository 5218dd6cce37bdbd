// The model refresh (--update): renew the model list of every tool that setup
// recorded with models, each against its own recorded base, without prompts.
#include <iostream>
#include <optional>
#include <sstream>
#include <utility>

#include "catalog/catalog.h"
#include "cli/base_url.h"
#include "cli/batch.h"
#include "cli/dry_run.h"
#include "cli/modes.h"
#include "platform/env.h"
#include "setup/config.h"
#include "setup/keys.h"
#include "setup/lock.h"
#include "setup/mask.h"
#include "setup/schedule.h"
#include "setup/state.h"

namespace cli {
namespace {

// Renews one tool's models with cfg (whose base and key are filled in here);
// returns the outcome to print. With drafts the files are only planned, and
// their drafts put there.
setup::toolOutcome refreshOne(const base::Context& ctx, const setup::Selection& t,
                              const setup::toolState& entry, targets::Config& cfg,
                              std::vector<targets::Draft>* drafts) {
  setup::toolOutcome out{t, {}, std::nullopt};
  auto fail = [&out](base::Error e) {
    out.err = std::move(e);
    return out;
  };
  auto cleaned = cleanBase(entry.APIBase);
  if (!cleaned) return fail(std::move(cleaned.error()));
  cfg.APIBase = *cleaned;
  cfg.MCPURL = setup::mcpURL(*cleaned);
  if (cfg.ModelsKey.empty()) {
    auto saved = targets::modelKey(t.row);
    if (!saved && base::Is(saved.error(), targets::ErrNotOurs)) return fail(saved.error());
    if (!saved) {
      return fail(base::New("could not read the existing models key; set HARROWIND_KEY and retry"));
    }
    cfg.ModelsKey = std::move(*saved);
  }
  if (!setup::validateKey(cfg.ModelsKey)) {
    return fail(base::New("no usable models key; set HARROWIND_KEY and retry"));
  }
  auto models = catalog::FetchModels(ctx, cfg.APIBase, cfg.ModelsKey);
  if (!models) return fail(std::move(models.error()));
  if (models->empty()) {
    return fail(base::New("the model list was empty, so the current list was kept"));
  }
  cfg.Models = std::move(*models);
  if (drafts != nullptr) {
    auto planned = targets::plan(t.row, cfg, targets::Mode::Install);
    if (!planned) return fail(std::move(planned.error()));
    *drafts = std::move(planned->drafts);
    return out;
  }
  targets::Outcome done = targets::apply(t.row, cfg);
  out.result = std::move(done.result);
  out.err = std::move(done.error);
  return out;
}

}  // namespace

base::Status refresh(const std::vector<setup::Selection>& tools, const std::string& key,
                     bool scheduled, std::ostream& out, bool dryRun) {
  const base::Context ctx = base::Background();
  auto path = setup::statePath();
  if (!path) return base::Fail(std::move(path.error()));
  // The refresh rewrites tool files and may remove the task: one run at a
  // time. A dry run writes nothing, not even the lock file.
  base::Result<setup::setupLock> lock;
  if (!dryRun) {
    lock = setup::lockSetup(&out);
    if (!lock) return base::Fail(std::move(lock.error()));
  }
  auto state = setup::readState(*path);
  if (!state) return base::Fail(std::move(state.error()));

  if (scheduled) {
    bool wanted = false;
    for (const auto& [id, entry] : *state) {
      wanted = wanted || (entry.AddModels && entry.AutoUpdate && !setup::selfDiscovering(id));
    }
    if (!wanted && dryRun) {
      out << (setup::scheduleExists()
                  ? "A real run would remove the daily model refresh task.\n"
                  : "A real run would leave the setup state and the daily task as they are.\n");
      return {};
    }
    if (!wanted) return setup::removeSchedule(platform::DirName(*path));
  }

  int counted = 0;
  bool failed = false;
  bool relocated = false;
  // A scheduled run's report also goes to its log, where the user can see it.
  std::ostringstream report;
  std::ostream& w = scheduled && !dryRun ? report : out;
  for (const setup::Selection& t : tools) {
    auto it = state->find(t.row.id);
    if (it == state->end() || !it->second.AddModels || t.row.kind != targets::KindModels) continue;
    if (scheduled && (!it->second.AutoUpdate || setup::selfDiscovering(t.row.id))) continue;
    targets::Config cfg;
    cfg.ModelsKey = key;
    cfg.AddModels = true;
    cfg.AutoUpdate = it->second.AutoUpdate;
    cfg.Refresh = true;
    std::vector<targets::Draft> drafts;
    // The scheduled run finds each tool where its install found it.
    std::optional<setup::locationScope> where;
    if (scheduled && it->second.Locations) where.emplace(*it->second.Locations);
    const setup::toolOutcome outcome =
        refreshOne(ctx, t, it->second, cfg, dryRun ? &drafts : nullptr);
    where.reset();
    if (outcome.err && base::Is(*outcome.err, targets::ErrNotOurs)) {
      // The user pointed the tool at another provider: said, and left alone.
      printLine(w, t.row.name + ": " + targets::ErrNotOurs.text, setup::secretsOf(cfg));
    } else if (dryRun) {
      setup::toolPlan plan{t, {}, outcome.err};
      if (!outcome.err) {
        for (const targets::Draft& d : drafts) {
          if (!d.Action.empty()) plan.changes.push_back(targets::Change{d.Path, d.Action});
        }
        plan.drafts = std::move(drafts);
      }
      failed = printDraft(w, plan, setup::secretsOf(cfg)) || failed;
    } else {
      failed = printOutcome(w, outcome, setup::secretsOf(cfg)) || failed;
    }
    // A refresh by hand that found the tool where this run looks is where the
    // daily task looks from now on.
    if (!scheduled && !dryRun && !outcome.err && it->second.AutoUpdate) {
      auto now = setup::locationEnvironment();
      if (it->second.Locations != now) {
        it->second.Locations = std::move(now);
        relocated = true;
      }
    }
    ++counted;
  }
  if (scheduled && !dryRun) {
    out << report.str();
    if (auto s = setup::appendScheduledRun(platform::DirName(*path), report.str(), failed); !s) {
      out.flush();
      std::cerr << "warning: could not log the scheduled refresh: " << s.error().Message() << "\n";
    }
  }
  if (relocated) {
    if (auto s = setup::writeState(*path, *state); !s) return s;
  }
  if (counted == 0 && !scheduled) out << "No configured model lists to refresh.\n";
  // The refresh itself never saves the state or sets up the task.
  if (dryRun) out << "A real run would leave the setup state and the daily task as they are.\n";
  if (failed) return base::Fail("some model lists could not be refreshed");
  return {};
}

}  // namespace cli
