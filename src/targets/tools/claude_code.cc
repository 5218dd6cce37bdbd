// The Claude Code adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"
#include "targets/tools/claude_code.h"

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

bool ownsSlot(std::string_view, std::string_view) { return false; }
std::string claudeDir() { return ""; }
std::string claudeJSON() { return ""; }

}  // namespace targets
