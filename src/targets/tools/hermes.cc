// The Hermes Agent adapter: placeholder until its files are written.
#include "platform/env.h"
#include "targets/registry.h"
#include "targets/tools/tools.h"

namespace targets {

tool hermes() {
  tool t;
  t.id = "hermes";
  t.name = "Hermes Agent";
  t.kind = KindModels;
  t.detect = [] { return Detection{false, "(not found)"}; };  // placeholder until the adapter lands
  t.files = [] { return std::vector<file>{}; };
  t.note = "Start a new Hermes session to use Harrowind models.";
  return t;
}

}  // namespace targets
