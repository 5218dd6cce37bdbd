// The Codex adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool codex() {
  tool t;
  t.id = "codex";
  t.name = "Codex";
  t.kind = KindModels;
  t.detect = detectBy({"codex"}, [] { return std::vector<std::string>{platform::GetenvNonEmpty("CODEX_HOME").value_or(home({".codex"}))}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart Codex, then pick a model with /model.";
  return t;
}

}  // namespace targets
