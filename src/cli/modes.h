// The modes the entry hands over to once the command line is settled: batch
// install or removal, the model refresh and the interactive wizard.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "setup/detect.h"
#include "term/loop.h"
#include "wizard/wizard.h"

namespace cli {

// The terminal program loop ended because the user interrupted it (Ctrl+C):
// the loop's own sentinel. The process then exits with status 130 and prints
// nothing.
inline constexpr const base::Sentinel& ErrInterrupted = term::ErrInterrupted;

// Installs into (or with Mode::Remove, removes from) the selected tools without a
// prompt. selected is in display order; base is the cleaned API base; key and
// webKey are trimmed and may be empty (webKey empty means "use key"). Writes one
// report per tool to out and warnings ("warning: ...") to err. Returns none when
// every tool succeeded and the setup state was saved; otherwise an error
// (ErrInvalidKey when the gateway refused a key). Runs with a context that is
// never cancelled. With dryRun it checks and plans alike but writes nothing
// (no tool file, backup, lock file, state or task) and prints each tool's
// planned diffs and what a real run would also do, failing as a real run
// would.
base::Status runBatch(const std::vector<setup::Selection>& selected, const std::string& base,
                      const std::string& key, const std::string& webKey, targets::Mode mode,
                      std::ostream& out, std::ostream& err, bool dryRun = false);

// Refreshes the model lists of the tools that setup recorded, each against its
// recorded API base. tools holds every registered tool in display order; key is
// the trimmed models key (empty: read each tool's saved key); scheduled limits
// the run to tools with automatic updates that do not discover models
// themselves. Writes one report per tool to out. Returns none or the error that
// ends the run. Runs with a context that is never cancelled. With dryRun it
// fetches and plans alike but writes nothing, printing each tool's planned
// diffs and what a real run would also do.
base::Status refresh(const std::vector<setup::Selection>& tools, const std::string& key,
                     bool scheduled, std::ostream& out, bool dryRun = false);

// Runs the interactive wizard over every registered tool (display order) in
// the terminal: alternate screen, mouse cell-motion reporting. The online key
// check against opts.base and the catalog fetch are wired in here. Background work still in flight
// when the loop ends is cancelled before it returns. Returns none on success; an error that is or
// wraps ErrInterrupted when the user interrupted the loop; the loop's own
// error; or an error when the wizard ended with failures, after naming each
// failed tool with its error on err (the screen that showed them is gone).
base::Status runWizard(const std::vector<setup::Selection>& tools, wizard::WizardOpts opts,
                       std::ostream& err);

}  // namespace cli
