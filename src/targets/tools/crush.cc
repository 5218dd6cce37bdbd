// The Crush adapter: one global configuration file holds the gateway as an
// OpenAI-compatible provider with its model list, the two model roles and the
// web MCP servers.
#include "platform/env.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

// Crush reads crush.json inside the folder the variable names, whatever the
// value looks like: a value ending in ".json" is a folder of that name too.
std::string crushPath() {
  // A set CRUSH_GLOBAL_CONFIG always gets "crush.json" joined on, so "/x/cfg.json" gives
  // "/x/cfg.json/crush.json"; an unset or empty variable falls back to the XDG config folder.
  if (auto v = platform::GetenvNonEmpty("CRUSH_GLOBAL_CONFIG")) {
    return platform::JoinPath({*v, "crush.json"});
  }
  return xdgConfig({"crush", "crush.json"});
}

// Crush's two model roles, each with the models tried first.
struct Role {
  // The key under "models" that this role occupies.
  const char* name;
  // Handed to defaultModel as the preferred IDs, in this order.
  std::vector<std::string> preferred;
};
// Built once and returned by reference, so apply and drop walk the same two roles.
const std::vector<Role>& roles() {
  static const std::vector<Role> r = {
      {"large", {"claude-sonnet-5.5"}},
      {"small", {"deepseek-v4.1-flash", "gemini-3.8-flash", "gpt-6-luna"}},
  };
  return r;
}

JSON modelEntry(const Model& m) {
  JSON e = JSON::object();
  e.set("can_reason", JSON::flag(m.reasoning));
  // A context below 1 is written as 128000, so a model with context 0 still gets a window.
  e.set("context_window", JSON::integer(m.context < 1 ? 128000 : m.context));
  const Cost& c = m.cost;
  // Prices are written only when the input or output price is positive, so a model with only cache
  // prices gets no cost fields.
  if (c.input > 0 || c.output > 0) {
    e.set("cost_per_1m_in", JSON::real(c.input));
    e.set("cost_per_1m_out", JSON::real(c.output));
    // Crush bills cache writes at the "in_cached" price and cache reads at the
    // "out_cached" one.
    if (c.cacheWrite > 0) e.set("cost_per_1m_in_cached", JSON::real(c.cacheWrite));
    if (c.cacheRead > 0) e.set("cost_per_1m_out_cached", JSON::real(c.cacheRead));
  }
  if (m.output > 0) e.set("default_max_tokens", JSON::integer(m.output));
  // A default effort is written only alongside a non-empty effort list.
  if (!m.efforts.empty() && !m.defaultEffort.empty()) {
    e.set("default_reasoning_effort", JSON::str(m.defaultEffort));
  }
  e.set("id", JSON::str(m.id));
  // An empty display name falls back to the ID.
  e.set("name", JSON::str(m.name.empty() ? m.id : m.name));
  if (!m.efforts.empty()) {
    JSON levels = JSON::array();
    for (const auto& effort : m.efforts) levels.items.push_back(JSON::str(effort));
    e.set("reasoning_levels", std::move(levels));
  }
  e.set("supports_attachments", JSON::flag(m.vision));
  return fitted(std::move(e));
}

// Any missing level, or a provider that is not the string "harrowind", makes the role the user's.
bool roleIsOurs(const JSON& doc, const char* role) {
  const JSON* p = doc.find("models");
  p = p ? p->find(role) : nullptr;
  p = p ? p->find("provider") : nullptr;
  return p && p->isString() && p->text == "harrowind";
}

base::Status applyConfig(JSON& doc, const Config& cfg, FileReport& report) {
  if (cfg.addModels) {
    auto provider = obj(doc, {"providers", "harrowind"});
    if (!provider) return base::Fail(provider.error());
    JSON& p = **provider;
    p.set("name", JSON::str("Harrowind"));
    p.set("type", JSON::str("openai-compat"));
    p.set("base_url", JSON::str(openAIBase(cfg)));
    p.set("api_key", JSON::str(cfg.modelsKey));
    // An empty catalog leaves an existing "models" array as it is.
    if (!cfg.models.empty()) {
      JSON models = JSON::array();
      for (const auto& m : cfg.models) models.items.push_back(modelEntry(m));
      p.set("models", std::move(models));
    }
    // Erased rather than set false, so turning auto-update off takes the key out again.
    if (cfg.autoUpdate) {
      p.set("discover_models", JSON::flag(true));
    } else {
      p.erase("discover_models");
    }
    for (const auto& role : roles()) {
      const bool ours = roleIsOurs(doc, role.name);
      auto choice =
          defaultModel(textAt(doc, {"models", role.name, "model"}), ours, role.preferred, cfg);
      // When defaultModel chooses nothing, the role entry is left untouched.
      if (!choice.set) continue;
      // The user's entry is recorded before it is replaced, so a removal can give it back.
      if (!ours) noteUser(doc, {"models", role.name}, report);
      auto models = obj(doc, {"models"});
      if (!models) return base::Fail(models.error());
      JSON entry = JSON::object();
      const JSON* old = (*models)->find(role.name);
      // A role already ours keeps its other keys and only model and provider change; a role taken
      // over starts from an empty object.
      if (ours && old && old->isObject()) entry = *old;
      entry.set("model", JSON::str(choice.id));
      entry.set("provider", JSON::str("harrowind"));
      (*models)->set(role.name, std::move(entry));
    }
  }
  // The MCP step runs even when addModels is false, and its status is this function's result.
  return mcpSet(doc, {"mcp"}, JSON::object({{"type", JSON::str("http")}}), "url", cfg, report);
}

base::Status dropConfig(JSON& doc, const Config& cfg) {
  // The provider goes whatever the roles say, but only roles still pointing at "harrowind" are
  // restored or deleted, so a role the user moved elsewhere survives.
  del(doc, {"providers", "harrowind"});
  for (const auto& role : roles()) {
    if (roleIsOurs(doc, role.name)) restoreOrDel(doc, {"models", role.name}, cfg);
  }
  mcpDrop(doc, {"mcp"}, cfg);
  return {};
}

}  // namespace

ToolSpec crush() {
  ToolSpec t;
  t.id = "crush";
  t.name = "Crush";
  t.kind = KindModels;
  t.discovery = Discovery::FindsItself;
  t.locationVariables = {"CRUSH_GLOBAL_CONFIG", "XDG_CONFIG_HOME"};
  // The directory that holds crush.json.
  t.home = [] { return platform::DirName(crushPath()); };
  t.detect = detectBy({"crush"}, [] { return std::vector<std::string>{xdgConfig({"crush"})}; });
  t.files = [] { return std::vector<ConfigFile>{jsonFile(crushPath(), applyConfig, dropConfig)}; };
  t.key = [] { return savedJSONKey(crushPath(), {"providers", "harrowind", "api_key"}); };
  t.note = "Restart Crush, then pick a Harrowind model with Ctrl+M.";
  return t;
}

}  // namespace targets
