// The report lines of one tool, printed by batch mode and the refresh.
#pragma once

#include <ostream>
#include <string_view>

#include "base/error.h"
#include "setup/mask.h"
#include "setup/review.h"
#include "targets/target.h"

namespace cli {

// Writes text to out as one line, with keys redacted and control characters
// flattened (safeLine).
void printLine(std::ostream& out, std::string_view text, const setup::Secrets& keys);

// Writes the tool's report to out: "<name>: done" or "<name>: error: <message>",
// then "  backup: <path>" per backup and "  <note>" when there is a note and no
// error, every line through printLine. Returns true iff the outcome carries
// an error.
bool printOutcome(std::ostream& out, const setup::ToolOutcome& outcome, const setup::Secrets& keys);

}  // namespace cli
