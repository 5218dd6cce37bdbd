// The program loop (being written).
#include "ui/loop.h"

namespace ui {

base::Status RunProgram(const Program& program, const LoopOptions& options) {
  (void)program;
  (void)options;
  return base::Fail("terminal loop not available yet");
}

}  // namespace ui
