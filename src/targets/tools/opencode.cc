// The OpenCode adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool opencode() {
  tool t;
  t.id = "opencode";
  t.name = "OpenCode";
  t.kind = KindModels;
  t.detect = detectBy({"opencode"}, [] { return std::vector<std::string>{xdgConfig({"opencode"})}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart OpenCode, then pick a Harrowind model with /models.";
  return t;
}

}  // namespace targets
