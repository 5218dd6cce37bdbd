// The terminal on POSIX systems (being written).
#include "platform/terminal.h"

namespace platform {

base::Result<TermSize> TerminalSize() { return base::Fail("not a terminal"); }
base::Status TerminalStart(std::string_view, std::string_view) { return base::Fail("not a terminal"); }
void TerminalStop() {}
base::Result<InputEvent> WaitInput(int) { return base::Fail("not a terminal"); }
void TerminalWake() {}
base::Status TerminalWrite(std::string_view) { return base::Fail("not a terminal"); }

}  // namespace platform
