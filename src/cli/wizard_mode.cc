// The interactive mode: builds the wizard over every tool, plugs the setup
// pipeline into it (online key check against the chosen base, catalog fetch,
// planning, applying, saving) and runs it in the terminal.
#include <utility>

#include "catalog/catalog.h"
#include "catalog/context.h"
#include "cli/batch.h"
#include "cli/mask.h"
#include "cli/modes.h"
#include "cli/review.h"
#include "cli/state.h"
#include "ui/loop.h"
#include "ui/wizard.h"

namespace cli {

namespace {

ui::tool toUi(const tool& t) {
  ui::tool u;
  static_cast<targets::Target&>(u) = static_cast<const targets::Target&>(t);
  u.found = t.found;
  u.detail = t.detail;
  u.skipModels = t.skipModels;
  u.skipWeb = t.skipWeb;
  return u;
}

tool toCli(const ui::tool& u) {
  tool t;
  static_cast<targets::Target&>(t) = static_cast<const targets::Target&>(u);
  t.found = u.found;
  t.detail = u.detail;
  t.skipModels = u.skipModels;
  t.skipWeb = u.skipWeb;
  return t;
}

ui::toolOutcome toUi(const toolOutcome& o) {
  return ui::toolOutcome{toUi(o.tool), o.result, o.err};
}

toolOutcome toCli(const ui::toolOutcome& o) { return toolOutcome{toCli(o.tool), o.result, o.err}; }

ui::reviewReady toUi(const reviewReady& r) {
  ui::reviewReady u;
  u.id = r.id;
  u.config = r.config;
  for (const auto& p : r.plans) u.plans.push_back(ui::toolPlan{toUi(p.tool), p.changes, p.err});
  u.warning = r.warning;
  u.focus = r.focus == fieldWebKey ? ui::fieldWebKey : ui::fieldModelsKey;
  u.err = r.err;
  return u;
}

std::optional<base::Error> asError(const base::Status& s) {
  if (s) return std::nullopt;
  return s.error();
}

ui::pipeline wire(const std::string& base) {
  ui::pipeline p;
  p.review = [base](std::vector<ui::tool> tools, targets::Config cfg) {
    std::vector<tool> chosen;
    for (const auto& t : tools) chosen.push_back(toCli(t));
    catalog::Context ctx = catalog::WithCancel();
    keyCheck check = [base](const catalog::Context& c, const std::string& key) {
      return catalog::CheckKey(c, base, key);
    };
    modelFetch fetch = [](const catalog::Context& c, const std::string& b, const std::string& key) {
      return catalog::FetchModels(c, b, key);
    };
    ui::reviewJob job;
    job.run = [ctx, chosen, check, fetch, cfg] {
      return toUi(prepareReview(ctx, chosen, check, fetch, cfg));
    };
    job.cancel = [ctx] { catalog::Cancel(ctx); };
    return job;
  };
  p.apply = [](const ui::toolPlan& plan, const targets::Config& cfg, bool remove) {
    return toUi(applyOne(toolPlan{toCli(plan.tool), plan.changes, plan.err}, cfg, remove));
  };
  p.save = [](const std::vector<ui::toolOutcome>& outcomes, const targets::Config& cfg,
              bool remove) {
    std::vector<toolOutcome> all;
    for (const auto& o : outcomes) all.push_back(toCli(o));
    return asError(saveSetup(all, cfg, remove));
  };
  p.validateKey = [](const std::string& key) { return asError(validateKey(key)); };
  p.configFor = [](const ui::tool& t, const targets::Config& shared) {
    return configFor(toCli(t), shared);
  };
  p.safeLine = [](const std::string& text, const targets::Config& cfg) {
    return safeLine(text, cfg);
  };
  p.maskFrame = [](const std::string& key, int frame) { return maskFrame(key, frame); };
  return p;
}

}  // namespace

base::Status runWizard(const std::vector<tool>& tools, const wizardOpts& opts) {
  ui::wizardOpts w;
  w.base = opts.base;
  w.key = opts.key;
  w.webKey = opts.webKey;
  w.preselect = opts.preselect;
  w.remove = opts.remove;
  w.initial = opts.initial;
  w.hyperlinks = opts.hyperlinks;
  w.pipe = wire(opts.base);

  std::vector<ui::tool> all;
  for (const auto& t : tools) all.push_back(toUi(t));
  ui::wizard model = ui::newWizard(std::move(all), std::move(w));

  ui::Program program;
  program.init = [&model] { return ui::Init(model); };
  program.update = [&model](const ui::Msg& m) { return ui::Update(model, m); };
  program.view = [&model] { return ui::View(model); };
  ui::LoopOptions loop;
  loop.alt_screen = true;
  loop.mouse = ui::MouseMode::CellMotion;
  base::Status ran = ui::RunProgram(program, loop);

  // Work still in flight has no one left to report to.
  if (model.cancel) model.cancel();
  model.cancel = nullptr;
  model.working = false;

  if (!ran) {
    if (base::Is(ran.error(), ui::ErrInterrupted))
      return base::Fail(base::FromSentinel(ErrInterrupted));
    return ran;
  }
  if (auto err = ui::failed(model)) return base::Fail(*err);
  return {};
}

}  // namespace cli
