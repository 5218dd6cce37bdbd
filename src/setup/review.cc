// Review planning and applying: the online key checks, the one model fetch and
// the per-tool plan, then one tool's install or removal.
#include "setup/review.h"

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
targets::Config removalConfig(const tool& t) {
  targets::Config given;
  given.Priors = savedPriors(t.ID);
  return given;
}

}  // namespace

reviewReady prepareReview(const base::Context& ctx, const std::vector<tool>& tools,
                          const keyCheck& check, const modelFetch& fetch,
                          const targets::Config& cfg, bool keepDrafts) {
  reviewReady out;
  out.config = cfg;

  std::vector<pendingCheck> checks;
  if (cfg.AddModels) checks.push_back({&cfg.ModelsKey, fieldModelsKey});
  if (cfg.AddWeb && !(cfg.AddModels && cfg.WebKey == cfg.ModelsKey)) {
    checks.push_back({&cfg.WebKey, fieldWebKey});
  }
  if (check) {
    for (const pendingCheck& c : checks) {
      auto got = check(ctx, *c.key);
      if (got) continue;
      if (base::Is(got.error(), catalog::ErrInvalidKey)) {
        out.err = base::FromSentinel(catalog::ErrInvalidKey);
        out.focus = c.focus;
        return out;
      }
      out.warning = kCheckWarning;
    }
  }

  if (cfg.AddModels && fetch) {
    auto models = fetch(ctx, cfg.APIBase, cfg.ModelsKey);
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
    done = plan.tool.Remove(removalConfig(plan.tool));
  } else {
    done = plan.tool.Apply(configFor(plan.tool, cfg));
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
  return fromDrafts(t, t.Preview(removalConfig(t), true));
}

}  // namespace setup
