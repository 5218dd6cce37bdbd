// The Kimi Code adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool kimi() {
  tool t;
  t.id = "kimi";
  t.name = "Kimi Code";
  t.kind = KindModels;
  t.detect = detectBy({"kimi"}, [] { return std::vector<std::string>{home({".kimi"}), home({".kimi-code"})}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Start a new Kimi session, then pick a model with /model.";
  return t;
}

}  // namespace targets
