// The Pi adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool pi() {
  tool t;
  t.id = "pi";
  t.name = "Pi";
  t.kind = KindModels;
  t.detect = detectBy({"pi"}, [] { return std::vector<std::string>{platform::GetenvNonEmpty("PI_CODING_AGENT_DIR").value_or(home({".pi", "agent"}))}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Start a new Pi session, then pick a model with /model.";
  return t;
}

}  // namespace targets
