// The Qwen Code adapter: its user settings file holds the models key once in
// env, one OpenAI-compatible list entry per gateway model that refers to it,
// the default model with the OpenAI sign-in type, and the web MCP servers.
#include "platform/env.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

// The env entry that holds the key; a list entry naming it is the gateway's.
constexpr const char* kEnvKey = "HARROWIND_API_KEY";

// Qwen Code's own folder: QWEN_HOME names it when set.
std::string qwenHome() { return platform::GetenvNonEmpty("QWEN_HOME").value_or(home({".qwen"})); }

std::string settingsPath() { return platform::JoinPath({qwenHome(), "settings.json"}); }

bool isGatewayEntry(const JSON& v) {
  const JSON* k = v.find("envKey");
  return k && k->isString() && k->text == kEnvKey;
}

bool hasID(const JSON& v, const std::string& id) {
  const JSON* i = v.find("id");
  return i && i->isString() && i->text == id;
}

JSON modelEntry(const Model& m, const Config& cfg) {
  JSON e = JSON::object();
  e.set("baseUrl", JSON::str(openAIBase(cfg)));
  e.set("envKey", JSON::str(kEnvKey));
  e.set("generationConfig",
        JSON::object({{"contextWindowSize", JSON::integer(m.context < 1 ? 128000 : m.context)}}));
  e.set("id", JSON::str(m.id));
  e.set("name", JSON::str(m.name.empty() ? m.id : m.name));
  return fitted(std::move(e));
}

base::Status applySettings(JSON& doc, const Config& cfg, FileReport& report) {
  if (cfg.addModels) {
    auto env = obj(doc, {"env"});
    if (!env) return base::Fail(env.error());
    (*env)->set(kEnvKey, JSON::str(cfg.modelsKey));
    auto providers = obj(doc, {"modelProviders"});
    if (!providers) return base::Fail(providers.error());
    const std::string current = textAt(doc, {"model", "name"});
    bool ours = false;
    JSON list = JSON::array();
    if (const JSON* old = (*providers)->find("openai"); old && !old->isNull()) {
      if (!old->isArray()) {
        return base::Fail("modelProviders.openai is not a list, so the file was left unchanged");
      }
      for (const auto& v : old->items) {
        if (!isGatewayEntry(v)) {
          list.items.push_back(v);
        } else if (hasID(v, current)) {
          ours = true;
        }
      }
    }
    if (!cfg.models.empty()) {
      for (const auto& m : cfg.models) list.items.push_back(modelEntry(m, cfg));
      (*providers)->set("openai", std::move(list));
    }
    auto choice = defaultModel(current, ours, {"qwen3.8-max"}, cfg);
    if (choice.set) {
      if (!ours) {
        noteUser(doc, {"model", "name"}, report);
        noteUser(doc, {"security", "auth", "selectedType"}, report);
      }
      auto model = obj(doc, {"model"});
      if (!model) return base::Fail(model.error());
      (*model)->set("name", JSON::str(choice.id));
      auto auth = obj(doc, {"security", "auth"});
      if (!auth) return base::Fail(auth.error());
      (*auth)->set("selectedType", JSON::str("openai"));
    }
  }
  return mcpSet(doc, {"mcpServers"}, JSON::object({{"timeout", JSON::integer(60000)}}), "httpUrl",
                cfg, report);
}

base::Status dropSettings(JSON& doc, const Config& cfg) {
  const std::string current = textAt(doc, {"model", "name"});
  JSON* providers = doc.find("modelProviders");
  JSON* old = providers ? providers->find("openai") : nullptr;
  if (old && old->isArray()) {
    JSON kept = JSON::array();
    bool dropDefault = false;
    for (const auto& v : old->items) {
      if (!isGatewayEntry(v)) {
        kept.items.push_back(v);
      } else if (hasID(v, current)) {
        dropDefault = true;
      }
    }
    if (kept.items.empty()) {
      del(doc, {"modelProviders", "openai"});
    } else {
      *old = std::move(kept);
    }
    if (dropDefault) {
      restoreOrDel(doc, {"model", "name"}, cfg);
      // The authentication type follows the default it was chosen for: with
      // a record of the install that set it, and while it is still ours, it
      // goes back to the user's, or away when they had none.
      const std::vector<std::string> auth = {"security", "auth", "selectedType"};
      if (priorAt(cfg, placeName(auth)) != nullptr && textAt(doc, auth) == "openai") {
        restoreOrDel(doc, auth, cfg);
      }
    }
  }
  del(doc, {"env", kEnvKey});
  mcpDrop(doc, {"mcpServers"}, cfg);
  return {};
}

}  // namespace

ToolSpec qwen() {
  ToolSpec t;
  t.id = "qwen";
  t.name = "Qwen Code";
  t.kind = KindModels;
  t.locationVariables = {"QWEN_HOME"};
  t.home = qwenHome;
  t.detect = detectBy({"qwen"}, [] { return std::vector<std::string>{qwenHome()}; });
  t.files = [] {
    return std::vector<ConfigFile>{jsonFile(settingsPath(), applySettings, dropSettings)};
  };
  t.key = [] { return savedJSONKey(settingsPath(), {"env", kEnvKey}); };
  t.note = "Start a new Qwen Code session, then pick a model with /model.";
  return t;
}

}  // namespace targets
