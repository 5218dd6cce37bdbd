// The Antigravity adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool antigravity() {
  tool t;
  t.id = "antigravity";
  t.name = "Antigravity";
  t.kind = KindWebOnly;
  t.detect = detectBy({"antigravity"}, [] { return std::vector<std::string>{home({".gemini", "antigravity"}), home({".gemini", "antigravity-cli"})}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart Antigravity to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
