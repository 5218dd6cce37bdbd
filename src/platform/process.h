// Running other programs, finding them on the search path, and knowing our own path.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace platform {

struct ProcessResult {
  int exitCode = -1;   // the program's exit status when it ran to its end
  std::string output;  // standard output and standard error, interleaved
};

// Runs program with args, feeding stdinData to its standard input, and waits at
// most `limit`. Fails when the program cannot be started or the limit passes
// (the process is then killed); a non-zero exit is not a failure here.
base::Result<ProcessResult> RunProgram(const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& stdinData,
                                       std::chrono::milliseconds limit);

// Returns the full path of the first executable named `name` on the search path
// (PATH, with PATHEXT on Windows), or nullopt.
std::optional<std::string> FindExecutable(const std::string& name);

// Returns true iff this process runs as the system administrator (root)
// while the directory home belongs to another user: every file it wrote there
// would belong to the administrator and lock the user out of it. False when
// home cannot be examined, and always on Windows, where a program writes a
// profile as the user who started it.
bool AdminForOtherUser(const std::string& home);

// Returns the path of the running program, or an error.
base::Result<std::string> ExecutablePath();

// Makes writes to a closed pipe and past a file size limit fail as errors of
// the write instead of ending the process. Programs started later get the
// default behaviour back. Never fails.
void IgnoreWriteSignals();

// Gives blocks of 128 KiB and more their own pages, returned to the system
// when freed, so that the heap does not keep the largest buffers it has held
// (a file's text, a catalog's body) for the rest of the run. Never fails.
void ReturnLargeBlocks();

// Returns the program's arguments (without the program name) in UTF-8: on
// Windows read from the system's UTF-16 command line, since argv holds them
// in the legacy code page; elsewhere argv as given.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes the console show the UTF-8 we write (on Windows the output code page,
// put back at exit); does nothing elsewhere.
void UseUtf8Console();

}  // namespace platform
