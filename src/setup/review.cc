// Review planning and applying: the online key checks, the one model fetch and
// the per-tool plan, then one tool's install or removal.
#include "setup/review.h"

#include <optional>
#include <thread>
#include <utility>

#include "catalog/catalog.h"
#include "setup/state.h"

namespace setup {
namespace {

constexpr char kCheckWarning[] = "Could not check all keys online; you can still continue.";
constexpr char kFetchWarning[] = "Could not fetch the model list; run --update to retry.";

struct pendingCheck {
  const std::string* key;
  Field focus;
};

// The Config a removal takes: the user's values that installs recorded.
// Fails when the state file cannot be read: without its records a removal
// would delete what it should give back.
base::Result<targets::Config> removalConfig(const Selection& t) {
  auto priors = savedPriors(t.row.id);
  if (!priors) return base::Fail(priors.error());
  targets::Config given;
  given.priors = std::move(*priors);
  return given;
}

}  // namespace

ReviewReady prepareReview(const base::Context& ctx, const std::vector<Selection>& tools,
                          const KeyCheck& check, const ModelFetch& fetch,
                          const targets::Config& cfg, const ReviewOptions& options) {
  ReviewReady out;
  out.config = cfg;

  std::vector<pendingCheck> checks;
  if (cfg.addModels) checks.push_back({&cfg.modelsKey, fieldModelsKey});
  if (cfg.addWeb && !(cfg.addModels && cfg.webKey == cfg.modelsKey)) {
    checks.push_back({&cfg.webKey, fieldWebKey});
  }
  if (!check) checks.clear();
  bool fetching = cfg.addModels && fetch;

  // Each request marks what is being waited for while it runs.
  ReviewProgress* shown = options.progress.get();
  auto flag = [shown](std::atomic<bool> ReviewProgress::* which, bool on) {
    if (shown) (shown->*which).store(on);
  };
  auto checkOne = [&](const pendingCheck& c) {
    auto which = c.focus == fieldModelsKey ? &ReviewProgress::modelsKey : &ReviewProgress::webKey;
    flag(which, true);
    base::Status got = check(ctx, *c.key);
    flag(which, false);
    return got;
  };
  auto fetchList = [&] {
    flag(&ReviewProgress::modelList, true);
    auto got = fetch(ctx, cfg.apiBase, cfg.modelsKey);
    flag(&ReviewProgress::modelList, false);
    return got;
  };

  // Side by side the answers are all in before they are read; one after the
  // other each is asked for when it is read.
  std::vector<std::optional<base::Status>> checked(checks.size());
  std::optional<base::Result<std::vector<targets::Model>>> fetched;
  if (options.requests == Requests::SideBySide) {
    std::vector<std::thread> workers;
    for (size_t i = 0; i < checks.size(); ++i)
      workers.emplace_back([&, i] { checked[i] = checkOne(checks[i]); });
    if (fetching) workers.emplace_back([&] { fetched = fetchList(); });
    for (auto& t : workers) t.join();
  }

  for (size_t i = 0; i < checks.size(); ++i) {
    if (!checked[i]) checked[i] = checkOne(checks[i]);
    const base::Status& got = *checked[i];
    if (got) continue;
    if (base::Is(got.error(), catalog::ErrInvalidKey)) {
      out.err = base::FromSentinel(catalog::ErrInvalidKey);
      out.focus = checks[i].focus;
      return out;
    }
    out.warning = kCheckWarning;
  }

  if (fetching) {
    if (!fetched) fetched = fetchList();
    auto& models = *fetched;
    if (models) {
      out.config.models = std::move(*models);
    } else if (base::Is(models.error(), catalog::ErrInvalidKey)) {
      out.err = base::FromSentinel(catalog::ErrInvalidKey);
      out.focus = fieldModelsKey;
      return out;
    } else {
      if (!out.warning.empty()) out.warning += ' ';
      out.warning += kFetchWarning;
      // Say why, so that a status, a time limit or a bad body can be told apart.
      out.warning += " Cause: " + models.error().Message() + ".";
    }
  }

  for (const Selection& t : tools) {
    if (base::Canceled(ctx)) break;
    out.plans.push_back(toolPlanOf(
        t, targets::plan(t.row, configFor(t, out.config), targets::Mode::Install), options.drafts));
  }
  return out;
}

ToolOutcome applyOne(const ToolPlan& plan, const targets::Config& cfg, targets::Mode mode) {
  ToolOutcome out{plan.tool, {}, plan.err};
  if (plan.err) return out;
  targets::Outcome done;
  if (mode == targets::Mode::Remove) {
    // A removal gives back the user's values that installs recorded.
    auto given = removalConfig(plan.tool);
    if (!given) {
      out.err = std::move(given.error());
      return out;
    }
    done = targets::remove(plan.tool.row, *given);
  } else {
    // What the install replaces is in the state file before its first write.
    auto keep = [id = plan.tool.row.id](const std::vector<targets::Prior>& values) {
      auto path = statePath();
      if (!path) return base::Status(base::Fail(path.error()));
      return recordPending(*path, id, values);
    };
    done = targets::apply(plan.tool.row, configFor(plan.tool, cfg), keep);
  }
  out.result = std::move(done.result);
  out.err = std::move(done.error);
  return out;
}

ApplyRun::ApplyRun(std::vector<ToolPlan> plans, targets::Config cfg, targets::Mode mode)
    : plans_(std::move(plans)), cfg_(std::move(cfg)), mode_(mode) {
  std::vector<targets::RunTool> tools;
  for (const ToolPlan& plan : plans_) {
    targets::RunTool t;
    if (plan.err) {
      t.prepare = [&plan]() -> base::Result<targets::ToolWrite> { return base::Fail(*plan.err); };
      tools.push_back(std::move(t));
      continue;
    }
    t.files = [&plan] { return targets::fileIdentities(plan.tool.row); };
    if (mode_ == targets::Mode::Remove) {
      t.prepare = [&plan]() -> base::Result<targets::ToolWrite> {
        auto given = removalConfig(plan.tool);
        if (!given) return base::Fail(std::move(given.error()));
        return targets::prepare(plan.tool.row, *given, targets::Mode::Remove);
      };
    } else {
      t.prepare = [this, &plan] {
        return targets::prepare(plan.tool.row, configFor(plan.tool, cfg_), targets::Mode::Install);
      };
    }
    tools.push_back(std::move(t));
  }
  targets::BeforeStaging before;
  // What the installs replace is in the state file before their first write.
  if (mode_ == targets::Mode::Install) {
    before = [this](std::vector<targets::Turn>& group) {
      std::vector<targets::Turn*> writing;
      std::vector<std::pair<std::string, std::vector<targets::Prior>>> values;
      for (targets::Turn& turn : group) {
        if (!turn.write || turn.write->edits.empty()) continue;
        writing.push_back(&turn);
        values.emplace_back(plans_[turn.index].tool.row.id, turn.write->replaced);
      }
      if (writing.empty()) return;
      auto path = statePath();
      if (!path) {
        for (targets::Turn* turn : writing) turn->write = base::Fail(path.error());
        return;
      }
      std::vector<base::Status> kept = recordPendingAll(*path, values);
      for (size_t i = 0; i < writing.size(); ++i) {
        if (!kept[i]) writing[i]->write = base::Fail(std::move(kept[i].error()));
      }
    };
  }
  run_ = std::make_unique<targets::WriteRun>(std::move(tools), std::move(before));
}

ApplyRun::~ApplyRun() = default;

bool ApplyRun::done() const { return run_->done(); }

ToolOutcome ApplyRun::next() {
  const ToolPlan& plan = plans_[next_++];
  targets::Outcome done = run_->next();
  return ToolOutcome{plan.tool, std::move(done.result), std::move(done.error)};
}

ToolPlan toolPlanOf(const Selection& t, base::Result<targets::Planned> planned, Drafts drafts) {
  ToolPlan plan{t, {}, std::nullopt};
  if (!planned) {
    plan.err = std::move(planned.error());
    return plan;
  }
  plan.changes = targets::changesOf(*planned);
  if (drafts == Drafts::Keep) plan.drafts = std::move(planned->drafts);
  return plan;
}

ToolPlan planRemoval(const Selection& t) {
  auto given = removalConfig(t);
  if (!given) return ToolPlan{t, {}, std::move(given.error())};
  return toolPlanOf(t, targets::plan(t.row, *given, targets::Mode::Remove), Drafts::Keep);
}

}  // namespace setup
