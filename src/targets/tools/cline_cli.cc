// The Cline CLI adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

std::string clineHome() {
  return platform::GetenvNonEmpty("CLINE_DIR").value_or(home({".cline"}));
}

std::string clineData(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{
      platform::GetenvNonEmpty("CLINE_DATA_DIR").value_or(platform::JoinPath({clineHome(), "data"}))};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

tool clineCLI() {
  tool t;
  t.id = "cline";
  t.name = "Cline CLI";
  t.kind = KindModels;
  t.detect = detectBy({"cline"}, [] { return std::vector<std::string>{clineData()}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Cline uses one OpenAI-compatible provider slot, and Harrowind now holds it.";
  return t;
}

}  // namespace targets
