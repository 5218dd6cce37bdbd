// The dry run (--dry-run): what batch mode and the refresh would write, shown
// per tool and file as diffs of the planned bytes, with nothing written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "setup/mask.h"
#include "setup/review.h"
#include "targets/target.h"

namespace cli {

// Writes the tool's dry-run report to out. A failed plan gives the line a
// real run prints ("<name>: error: <message>"); otherwise "<name>: N file(s)
// would change" (or "<name>: nothing would change"), then per file
// "  <path>: <action>" followed by its unified diff, or "  <path>: unchanged".
// Header lines go through safeLine and diff lines through safeDiffLine with
// keys. Returns true iff the plan carries an error.
bool printDraft(std::ostream& out, const setup::ToolPlan& plan, const setup::Secrets& keys);

// Ends a batch dry run over plans (installs with cfg, or with Mode::Remove
// removals): prints what a real run would also do to the setup state and the
// daily task as one line "A real run would also ...", and returns what a
// real run would return: none, "some tools could not be configured", or the
// error of reading the setup state, as saveSetup would meet it.
base::Status finishBatchDryRun(const std::vector<setup::ToolPlan>& plans,
                               const targets::Config& cfg, targets::Mode mode, bool failed,
                               std::ostream& out);

}  // namespace cli
