// Runs the real built program in a sandbox: a given HOME and environment,
// arguments and standard input, with its exit status and both outputs caught.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_home.h"

namespace testsupport {

// A variable for the program only: set to a value, or unset with nullopt.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

struct ProgramRun {
  std::vector<std::string> args{};
  std::vector<EnvChange> env{};        // applied over this process's environment
  std::optional<std::string> input{};  // standard input; nullopt reads /dev/null
  std::string cwd{};                   // working directory; empty keeps this one
};

struct Exited {
  int status = -1;  // the exit status, 128 + the signal when one ended it
  std::string out;
  std::string err;
};

// Returns s single-quoted for /bin/sh.
std::string ShellQuote(const std::string& s);

// Returns the path of the built program.
std::string ProgramPath();

// Returns the /bin/sh command line that starts the program as run describes
// (working directory, environment, arguments), without its redirections, for
// callers that start it their own way (in the background, in a terminal).
// The input field is not part of it.
std::string ProgramCommand(const ProgramRun& run);

// Runs the program as run describes with HOME set to home unless run.env
// changes HOME itself, and waits for it. The outputs are caught outside
// the home's folder, so they never show among the files a run wrote.
Exited RunProgram(const TempHome& home, const ProgramRun& run);

}  // namespace testsupport
