// The Pi adapter: three JSON files of Pi's agent directory hold the gateway as
// a provider with its model list, Pi's default model, and the web MCP servers.
#include "platform/env.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

JSON modelEntry(const Model& m) {
  JSON e = JSON::object();
  e.set("contextWindow", JSON::integer(m.context < 1 ? 128000 : m.context));
  e = withCost(std::move(e), "input", "output", "cacheRead", "cacheWrite", m);
  // Pi checks models.json against a schema in which a cost holds all four
  // prices, and one model without them makes it drop every custom provider in
  // the file, the user's own included: a price the catalog lacks is written 0.
  if (JSON* cost = e.find("cost"); cost != nullptr && cost->isObject()) {
    if (!cost->find("cacheRead")) cost->set("cacheRead", JSON::real(0));
    if (!cost->find("cacheWrite")) cost->set("cacheWrite", JSON::real(0));
  }
  e.set("id", JSON::str(m.id));
  JSON input = JSON::array({JSON::str("text")});
  if (m.vision) input.items.push_back(JSON::str("image"));
  e.set("input", std::move(input));
  if (m.output > 0) e.set("maxTokens", JSON::integer(m.output));
  e.set("name", JSON::str(m.name.empty() ? m.id : m.name));
  e.set("reasoning", JSON::flag(m.reasoning));
  return fitted(std::move(e));
}

// The provider entry is written on every apply with models on, refreshes
// included; only the default model respects the user's own choice.
base::Status applyModels(JSON& doc, const Config& cfg, FileReport&) {
  if (!cfg.addModels) return {};
  auto provider = obj(doc, {"providers", "harrowind"});
  if (!provider) return base::Fail(provider.error());
  JSON& p = **provider;
  p.set("baseUrl", JSON::str(openAIBase(cfg)));
  p.set("api", JSON::str("openai-completions"));
  p.set("apiKey", JSON::str(cfg.modelsKey));
  p.set("authHeader", JSON::flag(true));
  if (!cfg.models.empty()) {
    JSON models = JSON::array();
    for (const auto& m : cfg.models) models.items.push_back(modelEntry(m));
    p.set("models", std::move(models));
  }
  return {};
}

base::Status dropModels(JSON& doc, const Config&) {
  del(doc, {"providers", "harrowind"});
  return {};
}

bool settingsAreOurs(const JSON& doc) { return textAt(doc, {"defaultProvider"}) == "harrowind"; }

base::Status applySettings(JSON& doc, const Config& cfg, FileReport& report) {
  if (!cfg.addModels) return {};
  auto choice = defaultModel(textAt(doc, {"defaultModel"}), settingsAreOurs(doc), {}, cfg);
  if (choice.set) {
    if (!settingsAreOurs(doc)) {
      noteUser(doc, {"defaultProvider"}, report);
      noteUser(doc, {"defaultModel"}, report);
    }
    doc.set("defaultProvider", JSON::str("harrowind"));
    doc.set("defaultModel", JSON::str(choice.id));
  }
  return {};
}

base::Status dropSettings(JSON& doc, const Config& cfg) {
  if (settingsAreOurs(doc)) {
    restoreOrDel(doc, {"defaultProvider"}, cfg);
    restoreOrDel(doc, {"defaultModel"}, cfg);
  }
  return {};
}

}  // namespace

std::string piDir(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{
      platform::GetenvNonEmpty("PI_CODING_AGENT_DIR").value_or(home({".pi", "agent"}))};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

ToolSpec pi() {
  ToolSpec t;
  t.id = "pi";
  t.name = "Pi";
  t.kind = KindModels;
  t.locationVariables = {"PI_CODING_AGENT_DIR"};
  t.home = [] { return piDir(); };
  t.detect = detectBy({"pi"}, [] { return std::vector<std::string>{piDir()}; });
  t.files = [] {
    return std::vector<ConfigFile>{
        jsonFile(piDir({"models.json"}), applyModels, dropModels),
        jsonFile(piDir({"settings.json"}), applySettings, dropSettings),
        mcpJSON(piDir({"mcp.json"}), {"mcpServers"}, JSON::object(), "url"),
    };
  };
  t.key = [] { return savedJSONKey(piDir({"models.json"}), {"providers", "harrowind", "apiKey"}); };
  t.note = "Start a new Pi session, then pick a model with /model.";
  return t;
}

}  // namespace targets
