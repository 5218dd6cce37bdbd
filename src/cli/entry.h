// The command-line front end: parses flags, settles base and keys, and runs one mode.
#pragma once

namespace cli {

// Runs the program with the given arguments and returns the process exit status
// (0 success, 1 error, 130 interrupted wizard).
int Run(int argc, char** argv);

}  // namespace cli
