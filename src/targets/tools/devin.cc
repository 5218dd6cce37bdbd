// The Devin Desktop adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

std::string devinDir() { return platform::JoinPath({platform::ConfigDir(), "devin"}); }

tool devin() {
  tool t;
  t.id = "devin";
  t.name = "Devin Desktop";
  t.kind = KindWebOnly;
  t.detect = detectBy({"devin"}, [] { return std::vector<std::string>{devinDir()}; });
  t.files = [] { return std::vector<file>{}; };
  t.note = "Restart Devin Desktop to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
