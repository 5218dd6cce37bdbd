// The fifteen registered tools and the detection helpers their adapters share.
#include "targets/registry.h"

#include <utility>

#include "platform/env.h"
#include "platform/fs.h"
#include "targets/files.h"
#include "targets/tools/tools.h"

namespace targets {

const std::vector<Target>& All() {
  static const std::vector<Target> kAll = [] {
    std::vector<Target> all;
    for (tool (*make)() : {antigravity, claudeCode, clineCLI, clineVSCode, codex, copilot, crush,
                           cursor, devin, hermes, kimi, openclaw, opencode, pi, qwen}) {
      all.push_back(NewTarget(make()));
    }
    return all;
  }();
  return kAll;
}

}  // namespace targets
