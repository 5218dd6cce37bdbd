// The OpenCode adapter: one global configuration file holds the gateway as an
// OpenAI-compatible provider with its model list, the top-level default model
// and the web MCP servers.
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

constexpr std::string_view kPrefix = "harrowind/";
constexpr const char* kSchema = "https://opencode.ai/config.json";

// The ".jsonc" file wins whenever it exists; otherwise the ".json" file is used,
// created when missing.
std::string opencodePath() {
  std::string jsonc = xdgConfig({"opencode", "opencode.jsonc"});
  if (platform::CurrentEnv().stat(jsonc)) return jsonc;
  return xdgConfig({"opencode", "opencode.json"});
}

// Returns the gateway model the top-level default names, or nullopt when the
// default is not ours.
std::optional<std::string> gatewayDefault(const JSON& doc) {
  const JSON* m = doc.find("model");
  if (!m || !m->isString() || m->text.size() < 10 || !m->text.starts_with(kPrefix)) {
    return std::nullopt;
  }
  // The ID follows the prefix, so "harrowind/kimi-k3" yields "kimi-k3"; the length check rejects
  // anything shorter than the prefix itself.
  return m->text.substr(kPrefix.size());
}

JSON modelEntry(const Model& m) {
  JSON e = JSON::object();
  e.set("attachment", JSON::flag(m.vision));
  e = withCost(std::move(e), "input", "output", "cache_read", "cache_write", m);
  // A limit needs both numbers, so a model missing either context or output gets no limit object
  // at all rather than a default.
  if (m.context > 0 && m.output > 0) {
    e.set("limit", JSON::object({{"context", JSON::integer(m.context)},
                                 {"output", JSON::integer(m.output)}}));
  }
  e.set("name", JSON::str(m.name.empty() ? m.id : m.name));
  e.set("reasoning", JSON::flag(m.reasoning));
  // tool_call follows the catalog's tools flag, and attachment follows vision.
  e.set("tool_call", JSON::flag(m.tools));
  return fitted(std::move(e));
}

base::Status applyConfig(JSON& doc, const Config& cfg, FileReport& report) {
  if (cfg.addModels) {
    auto provider = obj(doc, {"provider", "harrowind"});
    if (!provider) return base::Fail(provider.error());
    (*provider)->set("npm", JSON::str("@ai-sdk/openai-compatible"));
    (*provider)->set("name", JSON::str("Harrowind"));
    auto options = obj(doc, {"provider", "harrowind", "options"});
    if (!options) return base::Fail(options.error());
    (*options)->set("baseURL", JSON::str(openAIBase(cfg)));
    (*options)->set("apiKey", JSON::str(cfg.modelsKey));
    // With an empty catalog the models object from an earlier run is kept as it is; otherwise it
    // is replaced whole, keyed by model ID.
    if (!cfg.models.empty()) {
      std::vector<JSONMember> models;
      models.reserve(cfg.models.size());
      // In the order of their IDs, as they are written.
      for (uint32_t i : cfg.models.idOrder()) {
        const Model& m = cfg.models[i];
        models.push_back({m.id, modelEntry(m)});
      }
      (*provider)->set("models", JSON::object(std::move(models)));
    }
    auto current = gatewayDefault(doc);
    // Passing has_value as ours lets defaultModel tell a gateway default, whose ID it receives,
    // from a user's one, for which it receives "".
    auto choice = defaultModel(current.value_or(""), current.has_value(), {}, cfg);
    if (choice.set) {
      // The user's own default is noted only while it is still theirs, before the gateway value
      // overwrites it.
      if (!current) noteUser(doc, {"model"}, report);
      doc.set("model", JSON::str(std::string(kPrefix) + choice.id));
    }
    // $schema is added only when absent; dropConfig's dropAdded is given this same URL so it can
    // tell whether the value is still ours.
    if (!doc.find("$schema")) {
      noteUser(doc, {"$schema"}, report);
      doc.set("$schema", JSON::str(kSchema));
    }
  }
  // MCP servers are set whether or not models are on, each as an enabled remote entry with its
  // address under "url".
  return mcpSet(doc, {"mcp"},
                JSON::object({{"type", JSON::str("remote")}, {"enabled", JSON::flag(true)}}), "url",
                cfg, report);
}

base::Status dropConfig(JSON& doc, const Config& cfg) {
  // A default that is not the gateway's is the user's and is left alone.
  if (gatewayDefault(doc)) restoreOrDel(doc, {"model"}, cfg);
  dropAdded(doc, {"$schema"}, JSON::str(kSchema), cfg);
  // The provider entry is removed whole, options and models included.
  del(doc, {"provider", "harrowind"});
  mcpDrop(doc, {"mcp"}, cfg);
  return {};
}

}  // namespace

ToolSpec opencode() {
  ToolSpec t;
  t.id = "opencode";
  t.name = "OpenCode";
  t.kind = KindModels;
  t.locationVariables = {"XDG_CONFIG_HOME"};
  t.home = [] { return xdgConfig({"opencode"}); };
  t.detect =
      detectBy({"opencode"}, [] { return std::vector<std::string>{xdgConfig({"opencode"})}; });
  t.files = [] {
    return std::vector<ConfigFile>{jsonFile(opencodePath(), applyConfig, dropConfig)};
  };
  // The key is read from whichever of the two files opencodePath picks at the moment of the call.
  t.key = [] {
    return savedJSONKey(opencodePath(), {"provider", "harrowind", "options", "apiKey"});
  };
  t.note = "Restart OpenCode, then pick a Harrowind model with /models.";
  return t;
}

}  // namespace targets
