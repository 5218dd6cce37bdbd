// The Claude Code adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool claudeCode() {
  tool t;
  t.id = "claude-code";
  t.name = "Claude Code";
  t.kind = KindModels;
  t.detect = detectBy({"claude"}, [] { return std::vector<std::string>{platform::GetenvNonEmpty("CLAUDE_CONFIG_DIR").value_or(home({".claude"}))}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart Claude Code, then pick a model with /model.";
  return t;
}

}  // namespace targets
