// The interactive mode: runs the wizard over every tool in the terminal with
// the gateway's key check and catalog fetch wired in.
#include <chrono>
#include <ostream>
#include <utility>

#include "catalog/catalog.h"
#include "cli/modes.h"
#include "setup/config.h"
#include "setup/mask.h"
#include "term/loop.h"
#include "wizard/wizard.h"

namespace cli {

base::Status runWizard(const std::vector<setup::Selection>& tools, wizard::WizardOpts opts,
                       std::ostream& err) {
  const std::string base = opts.base;
  opts.check = [base](const base::Context& c, const std::string& key) {
    return catalog::CheckKey(c, base, key);
  };
  opts.fetch = [](const base::Context& c, const std::string& b, const std::string& key) {
    return catalog::FetchModels(c, b, key);
  };
  // A held or bounced key must not act on the step it brought up, and a
  // held Enter must not confirm Review before it could be read.
  opts.settle = std::chrono::milliseconds(150);
  opts.arm = std::chrono::milliseconds(500);
  wizard::Wizard model = wizard::newWizard(tools, std::move(opts));

  term::Program program;
  program.init = [&model] { return wizard::Init(model); };
  program.update = [&model](const term::Msg& m) { return wizard::Update(model, m); };
  program.view = [&model] { return wizard::View(model); };
  term::LoopOptions loop;
  loop.altScreen = true;
  loop.mouse = term::MouseMode::CellMotion;
  // Work still in flight has no one left to report to: cancel it before the
  // loop waits for it.
  loop.onEnd = [&model] {
    if (model.cancel) model.cancel();
    model.cancel = nullptr;
    model.working = false;
  };
  base::Status ran = term::RunLoop(program, loop);
  if (!ran) return ran;
  for (const setup::ToolOutcome& r : model.results)
    if (r.err)
      err << setup::safeLine(r.tool.row.name + ": error: " + r.err->Message(),
                             setup::secretsOf(model.config))
          << '\n';
  if (auto failure = wizard::failed(model)) return base::Fail(*failure);
  return {};
}

}  // namespace cli
