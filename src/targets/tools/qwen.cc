// The Qwen Code adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool qwen() {
  tool t;
  t.id = "qwen";
  t.name = "Qwen Code";
  t.kind = KindModels;
  t.detect = detectBy({"qwen"}, [] { return std::vector<std::string>{home({".qwen"})}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Start a new Qwen Code session, then pick a model with /model.";
  return t;
}

}  // namespace targets
