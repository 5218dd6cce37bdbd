// Whether standard input and output are an interactive console.
#pragma once

#include <string_view>

namespace platform {

// Returns true iff both standard input and standard output are terminals.
bool StdioIsConsole();

// Returns true iff standard input is the pipe that an MSYS or Cygwin terminal
// (Git Bash's mintty) gives a Windows program in place of a console. Always
// false off Windows.
bool StdioIsMsysPty();

// Returns true iff name is the name of such a pipe: "\msys-<id>-pty<N>-..."
// or "\cygwin-<id>-pty<N>-...", as the system names the pipe's file.
bool IsMsysPtyPipeName(std::string_view name);

}  // namespace platform
