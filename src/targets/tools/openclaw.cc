// The OpenClaw adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

std::string openclawPath() {
  return platform::GetenvNonEmpty("OPENCLAW_CONFIG_PATH")
      .value_or(home({".openclaw", "openclaw.json"}));
}

tool openclaw() {
  tool t;
  t.id = "openclaw";
  t.name = "OpenClaw";
  t.kind = KindModels;
  t.detect = detectBy({"openclaw"}, [] { return std::vector<std::string>{platform::DirName(openclawPath())}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart the OpenClaw gateway to load Harrowind.";
  return t;
}

}  // namespace targets
