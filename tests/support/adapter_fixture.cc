// Shared pieces of the adapter tests.
#include "support/adapter_fixture.h"

#include <cstdio>
#include <cstdlib>

#include "targets/json.h"
#include "targets/registry.h"

namespace testsupport {

// Aborting rather than returning stops the whole test binary with the ID printed. "%.*s" is used
// because a string_view need not end in a NUL.
const targets::ToolSpec& registeredTool(std::string_view id) {
  const targets::ToolSpec* t = targets::Find(id);
  if (t == nullptr) {
    std::fprintf(stderr, "no registered tool has the ID %.*s\n", static_cast<int>(id.size()),
                 id.data());
    std::abort();
  }
  return *t;
}

targets::Model model(const std::string& id, bool tools) {
  targets::Model m;
  m.id = id;
  m.tools = tools;
  return m;
}

targets::Config gatewayConfig(const std::string& base) {
  targets::Config c;
  c.modelsKey = "sk-hrwd-models";
  c.webKey = "sk-hrwd-web";
  c.apiBase = base;
  c.mcpURL = "https://api.harrowind.com/v1/mcp";
  c.addModels = true;
  c.addWeb = true;
  c.addServices = true;
  return c;
}

std::string jsonAt(const TempHome& h, const std::string& rel,
                   const std::vector<std::string>& keys) {
  auto d = targets::decodeJSON(h.read(rel));
  if (!d) return "error: " + d.error().Message();
  // Descends one object level per key from the decoded root. An empty key list yields the whole
  // document, and a value that fails to encode yields "?".
  const targets::JSON* v = &d->doc;
  for (const auto& k : keys) {
    v = v->find(k);
    if (!v) return "<none>";
  }
  return targets::encodeJSON(*v).value_or("?");
}

}  // namespace testsupport
