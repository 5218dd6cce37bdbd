// The Pi adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

std::string piDir(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{
      platform::GetenvNonEmpty("PI_CODING_AGENT_DIR").value_or(home({".pi", "agent"}))};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

tool pi() {
  tool t;
  t.id = "pi";
  t.name = "Pi";
  t.kind = KindModels;
  t.detect = detectBy({"pi"}, [] { return std::vector<std::string>{piDir()}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Start a new Pi session, then pick a model with /model.";
  return t;
}

}  // namespace targets
