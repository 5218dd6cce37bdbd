// The GitHub Copilot adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool copilot() {
  tool t;
  t.id = "copilot";
  t.name = "GitHub Copilot";
  t.kind = KindWebOnly;
  t.detect = [] { return Detection{false, "(not found)"}; };  // placeholder until the adapter lands
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart Copilot or reload VS Code to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
