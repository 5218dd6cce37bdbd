// The Crush adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool crush() {
  tool t;
  t.id = "crush";
  t.name = "Crush";
  t.kind = KindModels;
  t.detect = detectBy({"crush"}, [] { return std::vector<std::string>{xdgConfig({"crush"})}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart Crush, then pick a Harrowind model with Ctrl+M.";
  return t;
}

}  // namespace targets
