// The fifteen registered tools: one row each, made by the tool's adapter.
#include "targets/registry.h"

#include <algorithm>

namespace targets {

// The adapters, src/targets/tools/<tool>.cc: each makes its tool's row.
ToolSpec antigravity();
ToolSpec claudeCode();
ToolSpec clineCLI();
ToolSpec clineVSCode();
ToolSpec codex();
ToolSpec copilot();
ToolSpec crush();
ToolSpec cursor();
ToolSpec devin();
ToolSpec hermes();
ToolSpec kimi();
ToolSpec openclaw();
ToolSpec opencode();
ToolSpec pi();
ToolSpec qwen();

// Function-local static: the rows are built once, on the first call, by calling each adapter in
// the listed order; later calls return the same vector, so pointers returned by Find stay valid.
const std::vector<ToolSpec>& All() {
  static const std::vector<ToolSpec> kAll = {
      antigravity(), claudeCode(), clineCLI(), clineVSCode(), codex(),
      copilot(),     crush(),      cursor(),   devin(),       hermes(),
      kimi(),        openclaw(),   opencode(), pi(),          qwen(),
  };
  return kAll;
}

// Linear scan in registration order; the first row with the id wins.
const ToolSpec* Find(std::string_view id) {
  for (const ToolSpec& t : All()) {
    if (t.id == id) return &t;
  }
  return nullptr;
}

// A variable declared by several tools appears once, at the place of the first tool that declares
// it.
std::vector<std::string> LocationVariables() {
  std::vector<std::string> out;
  for (const ToolSpec& t : All()) {
    for (const std::string& v : t.locationVariables) {
      if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    }
  }
  return out;
}

}  // namespace targets
