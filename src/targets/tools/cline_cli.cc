// The Cline CLI adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool clineCLI() {
  tool t;
  t.id = "cline";
  t.name = "Cline CLI";
  t.kind = KindModels;
  t.detect = [] { return Detection{false, "(not found)"}; };  // placeholder until the adapter lands
  t.files = [] { return std::vector<file>{}; };
  t.note = "Cline uses one OpenAI-compatible provider slot, and Harrowind now holds it.";
  return t;
}

}  // namespace targets
