// Shared pieces of the adapter tests.
#include "support/adapter_fixture.h"

#include "targets/json.h"

namespace testsupport {

targets::Model model(const std::string& id, bool tools) {
  targets::Model m;
  m.ID = id;
  m.Tools = tools;
  return m;
}

targets::Config gatewayConfig(const std::string& base) {
  targets::Config c;
  c.ModelsKey = "sk-hrwd-models";
  c.WebKey = "sk-hrwd-web";
  c.APIBase = base;
  c.MCPURL = "https://api.harrowind.com/v1/mcp";
  c.AddModels = true;
  c.AddWeb = true;
  c.AddServices = true;
  return c;
}

std::string jsonAt(const TempHome& h, const std::string& rel,
                   const std::vector<std::string>& keys) {
  auto d = targets::decodeJSON(h.read(rel));
  if (!d) return "error: " + d.error().Message();
  const targets::JSON* v = &d->doc;
  for (const auto& k : keys) {
    v = v->find(k);
    if (!v) return "<none>";
  }
  return targets::encodeJSON(*v).value_or("?");
}

}  // namespace testsupport
