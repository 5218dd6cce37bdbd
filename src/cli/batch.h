// The report lines of one tool, printed by batch mode and the refresh.
#pragma once

#include <ostream>
#include <string_view>

#include "base/error.h"
#include "setup/review.h"
#include "targets/target.h"

namespace cli {

// Writes the tool's report to out: "<name>: done" or "<name>: error: <message>",
// then "  backup: <path>" per backup and "  <note>" when there is a note and no
// error, every
// line with cfg's keys redacted and control characters flattened. Returns true
// iff the outcome carries an error.
bool printOutcome(std::ostream& out, const setup::toolOutcome& outcome, const targets::Config& cfg);

}  // namespace cli
