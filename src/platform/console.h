// Whether standard input and output are an interactive console.
#pragma once

namespace platform {

// Returns true iff both standard input and standard output are terminals.
bool StdioIsConsole();

}  // namespace platform
