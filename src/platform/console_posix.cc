// The console test off Windows: both standard streams are terminals.
#include <unistd.h>

#include "platform/console.h"

namespace platform {

bool StdioIsConsole() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

bool StdioIsMsysPty() { return false; }

}  // namespace platform
