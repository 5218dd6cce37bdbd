// The constructors of the fifteen tool adapters, one source file each.
#pragma once

#include "targets/target.h"

namespace targets {

tool antigravity();
tool claudeCode();
tool clineCLI();
tool clineVSCode();
tool codex();
tool copilot();
tool crush();
tool cursor();
tool devin();
tool hermes();
tool kimi();
tool openclaw();
tool opencode();
tool pi();
tool qwen();

}  // namespace targets
