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
  field focus;
};

// The Config a removal takes: the user's values that installs recorded.
// Fails when the state file cannot be read: without its records a removal
// would delete what it should give back.
base::Result<targets::Config> removalConfig(const tool& t) {
  auto priors = savedPriors(t.ID);
  if (!priors) return base::Fail(priors.error());
  targets::Config given;
  given.Priors = std::move(*priors);
  return given;
}

}  // namespace

reviewReady prepareReview(const base::Context& ctx, const std::vector<tool>& tools,
                          const keyCheck& check, const modelFetch& fetch,
                          const targets::Config& cfg, bool keepDrafts, const reviewRun& run) {
  reviewReady out;
  out.config = cfg;

  std::vector<pendingCheck> checks;
  if (cfg.AddModels) checks.push_back({&cfg.ModelsKey, fieldModelsKey});
  if (cfg.AddWeb && !(cfg.AddModels && cfg.WebKey == cfg.ModelsKey)) {
    checks.push_back({&cfg.WebKey, fieldWebKey});
  }
  if (!check) checks.clear();
  bool fetching = cfg.AddModels && fetch;

  // Each request marks what is being waited for while it runs.
  reviewProgress* shown = run.progress.get();
  auto flag = [shown](std::atomic<bool> reviewProgress::* which, bool on) {
    if (shown) (shown->*which).store(on);
  };
  auto checkOne = [&](const pendingCheck& c) {
    auto which = c.focus == fieldModelsKey ? &reviewProgress::modelsKey : &reviewProgress::webKey;
    flag(which, true);
    base::Status got = check(ctx, *c.key);
    flag(which, false);
    return got;
  };
  auto fetchList = [&] {
    flag(&reviewProgress::modelList, true);
    auto got = fetch(ctx, cfg.APIBase, cfg.ModelsKey);
    flag(&reviewProgress::modelList, false);
    return got;
  };

  // Side by side the answers are all in before they are read; one after the
  // other each is asked for when it is read.
  std::vector<std::optional<base::Status>> checked(checks.size());
  std::optional<base::Result<std::vector<targets::Model>>> fetched;
  if (run.sideBySide) {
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
      out.config.Models = std::move(*models);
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

  for (const tool& t : tools) {
    if (base::Canceled(ctx)) break;
    if (keepDrafts && t.Preview) {
      out.plans.push_back(fromDrafts(t, t.Preview(configFor(t, out.config), false)));
      continue;
    }
    toolPlan plan{t, {}, std::nullopt};
    auto changes = t.Plan(configFor(t, out.config));
    if (changes) {
      plan.changes = std::move(*changes);
    } else {
      plan.err = std::move(changes.error());
    }
    out.plans.push_back(std::move(plan));
  }
  return out;
}

toolOutcome applyOne(const toolPlan& plan, const targets::Config& cfg, bool remove) {
  toolOutcome out{plan.tool, {}, plan.err};
  if (plan.err) return out;
  targets::Outcome done;
  if (remove) {
    // A removal gives back the user's values that installs recorded.
    auto given = removalConfig(plan.tool);
    if (!given) {
      out.err = std::move(given.error());
      return out;
    }
    done = plan.tool.Remove(*given);
  } else {
    // What the install replaces is in the state file before its first write.
    targets::Config given = configFor(plan.tool, cfg);
    given.recordReplaced = [id = plan.tool.ID](const std::vector<targets::Prior>& values) {
      auto path = statePath();
      if (!path) return base::Status(base::Fail(path.error()));
      return recordPending(*path, id, values);
    };
    done = plan.tool.Apply(given);
  }
  out.result = std::move(done.result);
  out.err = std::move(done.error);
  return out;
}

toolPlan fromDrafts(const tool& t, base::Result<std::vector<targets::Draft>> drafts) {
  toolPlan plan{t, {}, std::nullopt};
  if (!drafts) {
    plan.err = std::move(drafts.error());
    return plan;
  }
  for (const targets::Draft& d : *drafts) {
    if (!d.Action.empty()) plan.changes.push_back(targets::Change{d.Path, d.Action});
  }
  plan.drafts = std::move(*drafts);
  return plan;
}

toolPlan planRemoval(const tool& t) {
  if (!t.Preview) return toolPlan{t, {}, std::nullopt};
  auto given = removalConfig(t);
  if (!given) return toolPlan{t, {}, std::move(given.error())};
  return fromDrafts(t, t.Preview(*given, true));
}

}  // namespace setup
