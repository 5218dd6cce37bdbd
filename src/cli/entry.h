// The command-line front end: parses flags, settles base and keys, and runs one mode.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/error.h"
#include "targets/target.h"

namespace cli {

// Runs the program with the given arguments and returns the process exit status
// (0 success, 1 error, 130 interrupted wizard).
int Main(int argc, char** argv);

// Runs one invocation over the registry: args without the program name; the
// version line, the listing and the modes' reports go to out; usage, parse
// errors and warnings to err. Returns none on success (also after -h), else the
// error that ended the run (not yet printed).
base::Status run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same over the given registry entries instead of the program's own.
base::Status runWith(const std::vector<std::string>& args,
                     const std::vector<targets::ToolSpec>& entries, std::ostream& out,
                     std::ostream& err);

// Returns the exit status for a run's result: 0 for none, 130 for an error that
// is or wraps ErrInterrupted (nothing printed), else 1 after writing
// "harrowind-setup: " and the message as a line to err.
int exitStatus(const base::Status& result, std::ostream& err);

}  // namespace cli
