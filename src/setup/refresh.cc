// The model refresh: each recorded tool renewed against its own base, with
// one catalog fetch for each base and key.
#include "setup/refresh.h"

#include <algorithm>
#include <map>
#include <optional>
#include <thread>
#include <utility>

#include "catalog/catalog.h"
#include "platform/env.h"
#include "setup/base_url.h"
#include "setup/config.h"
#include "setup/keys.h"
#include "setup/lock.h"
#include "setup/schedule.h"
#include "setup/state.h"
#include "targets/write_run.h"

namespace setup {
namespace {

// One recorded tool on its way through the refresh: its request as far as it
// is settled, or the error that ended it.
struct Pending {
  const Selection* tool;
  ToolState* entry;
  targets::Config cfg;
  std::optional<base::Error> err = {};
};

// The scheduled run finds each tool where its install found it: where holds
// the tool's recorded locations while it lives.
void findAsInstalled(std::optional<LocationScope>& where, const Pending& p, RefreshScope scope) {
  if (scope == RefreshScope::Scheduled && p.entry->locations) where.emplace(*p.entry->locations);
}

// Settles the base and the key of p's request, or its error.
void settle(Pending& p) {
  auto cleaned = cleanBase(p.entry->apiBase);
  if (!cleaned) {
    p.err = std::move(cleaned.error());
    return;
  }
  p.cfg.apiBase = *cleaned;
  p.cfg.mcpURL = mcpURL(*cleaned);
  if (p.cfg.modelsKey.empty()) {
    auto saved = targets::modelKey(p.tool->row);
    if (!saved && base::Is(saved.error(), targets::ErrNotOurs)) {
      p.err = std::move(saved.error());
      return;
    }
    if (!saved) {
      p.err = base::New("could not read the existing models key; set HARROWIND_KEY and retry");
      return;
    }
    p.cfg.modelsKey = std::move(*saved);
  }
  if (!validateKey(p.cfg.modelsKey)) {
    p.err = base::New("no usable models key; set HARROWIND_KEY and retry");
  }
}

// The catalogs of one run by base and key: the answer, a refusal or failure
// included, is the same for every tool that asks.
using CatalogKey = std::pair<std::string, std::string>;
using Catalogs = std::map<CatalogKey, base::Result<targets::ModelList>>;

// Fetches the catalog of every base and key the settled tools need, side by
// side, so that the wait is that of the slowest.
Catalogs fetchCatalogs(const base::Context& ctx, const std::vector<Pending>& pending) {
  std::vector<CatalogKey> wanted;
  for (const Pending& p : pending) {
    if (p.err) continue;
    CatalogKey at{p.cfg.apiBase, p.cfg.modelsKey};
    if (std::find(wanted.begin(), wanted.end(), at) == wanted.end()) wanted.push_back(at);
  }
  std::vector<std::optional<base::Result<std::vector<targets::Model>>>> got(wanted.size());
  {
    std::vector<std::jthread> workers;
    for (size_t i = 0; i < wanted.size(); ++i) {
      workers.emplace_back(
          [&, i] { got[i] = catalog::FetchModels(ctx, wanted[i].first, wanted[i].second); });
    }
  }
  Catalogs lists;
  for (size_t i = 0; i < wanted.size(); ++i) {
    auto& models = *got[i];
    if (models) {
      lists.emplace(wanted[i], targets::ModelList(std::move(*models)));
    } else {
      lists.emplace(wanted[i], base::Fail(std::move(models.error())));
    }
  }
  return lists;
}

// Gives p the models of its catalog, or p.err the reason it cannot renew
// them. Returns true iff p is ready to be planned or written.
bool takeModels(Pending& p, const Catalogs& lists) {
  if (p.err) return false;
  const auto& models = lists.at({p.cfg.apiBase, p.cfg.modelsKey});
  if (!models) {
    p.err = models.error();
  } else if (models->empty()) {
    p.err = base::New("the model list was empty, so the current list was kept");
  } else {
    p.cfg.models = *models;
  }
  return !p.err;
}

// Renews one settled tool's models from its catalog, or plans it when writes
// says so; written, when given, is the outcome of its write.
RefreshedTool finish(Pending& p, RefreshWrites writes, std::optional<targets::Outcome> written) {
  const Selection& t = *p.tool;
  RefreshedTool out{ToolOutcome{t, {}, std::nullopt}, ToolPlan{t, {}, std::nullopt}, {}};
  auto fail = [&](base::Error e) {
    out.notOurs = base::Is(e, targets::ErrNotOurs);
    out.outcome.err = e;
    out.plan.err = std::move(e);
    out.config = std::move(p.cfg);
    return out;
  };
  if (p.err) return fail(*p.err);
  if (writes == RefreshWrites::PlanOnly) {
    auto planned = targets::plan(t.row, p.cfg, targets::Mode::Install);
    if (!planned) return fail(std::move(planned.error()));
    out.plan = toolPlanOf(t, std::move(*planned), Drafts::Keep);
  } else {
    targets::Outcome done = written ? std::move(*written) : targets::apply(t.row, p.cfg);
    out.outcome.result = std::move(done.result);
    if (done.error) return fail(std::move(*done.error));
  }
  out.config = std::move(p.cfg);
  return out;
}

}  // namespace

base::Result<RefreshSummary> refreshModels(const base::Context& ctx,
                                           const std::vector<Selection>& tools,
                                           const std::string& key, const RefreshOptions& options,
                                           const std::function<void(const RefreshedTool&)>& done) {
  auto path = statePath();
  if (!path) return base::Fail(std::move(path.error()));
  // The refresh rewrites tool files and may remove the task: one run at a
  // time. A dry run writes nothing, not even the lock file.
  base::Result<SetupLock> lock;
  if (options.writes == RefreshWrites::Apply) {
    lock = lockSetup(options.lockNotice);
    if (!lock) return base::Fail(std::move(lock.error()));
  }
  auto state = readState(*path);
  if (!state) return base::Fail(std::move(state.error()));
  RefreshSummary summary;
  summary.stateDir = platform::DirName(*path);
  const bool scheduled = options.scope == RefreshScope::Scheduled;

  if (scheduled && !wantsSchedule(*state)) {
    summary.idle = true;
    if (options.writes == RefreshWrites::PlanOnly) {
      summary.taskExists = scheduleExists();
      return summary;
    }
    if (auto s = removeSchedule(summary.stateDir); !s) return base::Fail(std::move(s.error()));
    return summary;
  }

  // First every tool's base and key, then their catalogs, then the tools,
  // each put in place after the one before it.
  std::vector<Pending> pending;
  for (const Selection& t : tools) {
    auto it = state->find(t.row.id);
    if (it == state->end() || !it->second.addModels || t.row.kind != targets::KindModels) continue;
    if (scheduled && (!it->second.autoUpdate || selfDiscovering(t.row.id))) continue;
    Pending p{&t, &it->second, {}};
    p.cfg.modelsKey = key;
    p.cfg.addModels = true;
    p.cfg.autoUpdate = it->second.autoUpdate;
    p.cfg.refresh = true;
    {
      std::optional<LocationScope> where;
      findAsInstalled(where, p, options.scope);
      settle(p);
    }
    pending.push_back(std::move(p));
  }
  const Catalogs lists = fetchCatalogs(ctx, pending);

  // The tools to write go through one run, so that their files are flushed
  // side by side; each is found where its install found it.
  std::vector<targets::RunTool> writing;
  std::vector<bool> written(pending.size(), false);
  for (size_t i = 0; i < pending.size(); ++i) {
    Pending& p = pending[i];
    if (!takeModels(p, lists) || options.writes != RefreshWrites::Apply) continue;
    written[i] = true;
    const RefreshScope scope = options.scope;
    writing.push_back(targets::RunTool{[&p, scope] {
                                         std::optional<LocationScope> where;
                                         findAsInstalled(where, p, scope);
                                         return targets::fileIdentities(p.tool->row);
                                       },
                                       [&p, scope] {
                                         std::optional<LocationScope> where;
                                         findAsInstalled(where, p, scope);
                                         return targets::prepare(p.tool->row, p.cfg,
                                                                 targets::Mode::Install);
                                       }});
  }
  targets::WriteRun run(std::move(writing));

  bool relocated = false;
  for (size_t i = 0; i < pending.size(); ++i) {
    Pending& p = pending[i];
    std::optional<RefreshedTool> one;
    {
      std::optional<targets::Outcome> outcome;
      if (written[i]) outcome = run.next();
      std::optional<LocationScope> where;
      findAsInstalled(where, p, options.scope);
      one.emplace(finish(p, options.writes, std::move(outcome)));
    }
    summary.failed = summary.failed || (one->outcome.err && !one->notOurs);
    done(*one);
    // A refresh by hand that found the tool where this run looks is where the
    // daily task looks from now on.
    if (!scheduled && options.writes == RefreshWrites::Apply && !one->outcome.err &&
        p.entry->autoUpdate) {
      auto now = locationEnvironment();
      if (p.entry->locations != now) {
        p.entry->locations = std::move(now);
        relocated = true;
      }
    }
    ++summary.counted;
  }
  if (relocated) {
    if (auto s = writeState(*path, *state); !s) return base::Fail(std::move(s.error()));
  }
  return summary;
}

}  // namespace setup
