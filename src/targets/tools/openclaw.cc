// The OpenClaw adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool openclaw() {
  tool t;
  t.id = "openclaw";
  t.name = "OpenClaw";
  t.kind = KindModels;
  t.detect = [] { return Detection{false, "(not found)"}; };  // placeholder until the adapter lands
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart the OpenClaw gateway to load Harrowind.";
  return t;
}

}  // namespace targets
