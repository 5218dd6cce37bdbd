// The Cline for VS Code adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool clineVSCode() {
  tool t;
  t.id = "cline-vscode";
  t.name = "Cline for VS Code";
  t.kind = KindWebOnly;
  t.detect = [] { return Detection{false, "(not found)"}; };  // placeholder until the adapter lands
  t.files = [] { return std::vector<file>{}; };
  t.note = "";
  return t;
}

}  // namespace targets
