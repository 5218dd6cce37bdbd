// The OpenClaw adapter: one JSON file holding the gateway as a merged provider
// with its model list, the agents' primary default model and the web MCP
// servers.
#include "platform/env.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

constexpr std::string_view kRefPrefix = "harrowind/";

// Returns the agents' default model reference, from either of the two forms
// OpenClaw accepts (the reference as text, or an object with "primary"); ""
// for anything else.
std::string currentDefault(const JSON& doc) {
  // Each step stops at null, so a document without agents, defaults or model yields "" rather than
  // failing.
  const JSON* agents = doc.find("agents");
  const JSON* defaults = agents ? agents->find("defaults") : nullptr;
  const JSON* model = defaults ? defaults->find("model") : nullptr;
  if (!model) return "";
  if (model->isString()) return model->text;
  if (model->isObject()) return textAt(*model, {"primary"});
  return "";
}

// Only references starting with "harrowind/" count as the gateway's: "harrowind/kimi-k3" is ours,
// a bare "kimi-k3" is not.
bool isOurs(const std::string& ref) { return ref.size() >= 10 && ref.starts_with(kRefPrefix); }

JSON modelEntry(const Model& m) {
  JSON input = JSON::array({JSON::str("text")});
  if (m.vision) input.items.push_back(JSON::str("image"));
  // A model whose catalog context is 0 or less gets 128000, and one without a display name shows
  // its ID; vision adds "image" to the text-only input list, giving ["text","image"].
  JSON entry = JSON::object({
      {"id", JSON::str(m.id)},
      {"name", JSON::str(m.name.empty() ? m.id : m.name)},
      {"contextWindow", JSON::integer(m.context < 1 ? 128000 : m.context)},
      {"input", std::move(input)},
      {"reasoning", JSON::flag(m.reasoning)},
  });
  // maxTokens is left out entirely when the catalog has no output limit, rather than being written
  // as 0.
  if (m.output > 0) entry.set("maxTokens", JSON::integer(m.output));
  return fitted(withCost(std::move(entry), "input", "output", "cacheRead", "cacheWrite", m));
}

base::Status applyConfig(JSON& doc, const Config& cfg, FileReport& report) {
  // Everything up to the MCP servers is written only when models are on; the servers at the end
  // are set either way.
  if (cfg.addModels) {
    noteContainer(doc, {"models"}, report);
    auto models = obj(doc, {"models"});
    if (!models) return base::Fail(models.error());
    // An existing mode, whatever its value, is the user's and stays; only a missing one becomes
    // "merge", and it is noted first so dropConfig can take back exactly that value.
    if (!(*models)->find("mode")) {
      noteUser(doc, {"models", "mode"}, report);
      (*models)->set("mode", JSON::str("merge"));
    }
    auto provider = obj(doc, {"models", "providers", "harrowind"});
    if (!provider) return base::Fail(provider.error());
    JSON& p = **provider;
    // Address, key and API style are overwritten on every apply, so a changed key or base reaches
    // the file on a refresh.
    p.set("baseUrl", JSON::str(openAIBase(cfg)));
    p.set("apiKey", JSON::str(cfg.modelsKey));
    p.set("api", JSON::str("openai-completions"));
    if (!cfg.models.empty()) {
      JSON list = JSON::array();
      for (const auto& m : cfg.models) list.items.push_back(modelEntry(m));
      p.set("models", std::move(list));
    } else if (!p.find("models")) {
      p.set("models", JSON::array());
    }

    std::string current = currentDefault(doc);
    const bool ours = isOurs(current);
    // Only a default of ours is handed on, without its prefix; a user's own default is passed as
    // empty with ours false.
    auto choice = defaultModel(ours ? current.substr(kRefPrefix.size()) : "", ours, {}, cfg);
    if (choice.set) {
      if (!ours) {
        // The object form keeps its other keys, so only its primary is the
        // user's value we replace; any other form is replaced whole.
        const JSON* m = doc.find("agents");
        m = m && m->isObject() ? m->find("defaults") : nullptr;
        m = m && m->isObject() ? m->find("model") : nullptr;
        if (m && m->isObject()) {
          noteUser(doc, {"agents", "defaults", "model", "primary"}, report);
        } else {
          noteUser(doc, {"agents", "defaults", "model"}, report);
        }
      }
      // obj returns the object at that path, and its failure aborts the whole edit with that
      // error.
      auto defaults = obj(doc, {"agents", "defaults"});
      if (!defaults) return base::Fail(defaults.error());
      const std::string ref = std::string(kRefPrefix) + choice.id;
      JSON* model = (*defaults)->find("model");
      // An object model keeps its other keys and only primary changes; a text reference or any
      // other value becomes {"primary": ref}.
      if (model && model->isObject()) {
        model->set("primary", JSON::str(ref));
      } else {
        (*defaults)->set("model", JSON::object({{"primary", JSON::str(ref)}}));
      }
    }
  }
  return mcpSet(doc, {"mcp", "servers"},
                JSON::object({{"transport", JSON::str("streamable-http")}}), "", cfg, report);
}

base::Status dropConfig(JSON& doc, const Config& cfg) {
  if (isOurs(currentDefault(doc))) {
    const std::vector<std::string> whole = {"agents", "defaults", "model"};
    const std::vector<std::string> primary = {"agents", "defaults", "model", "primary"};
    auto recorded = [&](const std::vector<std::string>& keys) {
      const Prior* p = priorAt(cfg, placeName(keys));
      return p != nullptr && p->value.has_value();
    };
    // isOurs held, so currentDefault found every step of agents.defaults.model and none of these
    // finds is null.
    JSON* model = doc.find("agents")->find("defaults")->find("model");
    if (!model->isObject()) {
      restoreOrDel(doc, whole, cfg);
    } else if (recorded(primary)) {
      restoreOrDel(doc, primary, cfg);
    } else if (recorded(whole) && model->members.size() == 1) {
      // The object we made out of the user's own form holds nothing else.
      restoreOrDel(doc, whole, cfg);
    } else {
      // With nothing recorded to restore, our primary goes, and an object left empty is removed
      // with it.
      model->erase("primary");
      if (model->members.empty()) del(doc, whole);
    }
  }
  dropAdded(doc, {"models", "mode"}, JSON::str("merge"), cfg);
  delKeeping(doc, {"models", "providers", "harrowind"}, cfg);
  mcpDrop(doc, {"mcp", "servers"}, cfg);
  return {};
}

}  // namespace

std::string openclawPath() {
  if (auto file = platform::GetenvNonEmpty("OPENCLAW_CONFIG_PATH")) return *file;
  const std::string state =
      platform::GetenvNonEmpty("OPENCLAW_STATE_DIR").value_or(home({".openclaw"}));
  return platform::JoinPath({state, "openclaw.json"});
}

ToolSpec openclaw() {
  ToolSpec t;
  t.id = "openclaw";
  t.name = "OpenClaw";
  t.kind = KindModels;
  t.locationVariables = {"OPENCLAW_CONFIG_PATH", "OPENCLAW_STATE_DIR"};
  // With OPENCLAW_CONFIG_PATH set, the home and the detected folder are that file's directory.
  t.home = [] { return platform::DirName(openclawPath()); };
  t.detect = detectBy({"openclaw"},
                      [] { return std::vector<std::string>{platform::DirName(openclawPath())}; });
  t.files = [] {
    return std::vector<ConfigFile>{jsonFile(openclawPath(), applyConfig, dropConfig)};
  };
  t.key = [] {
    return savedJSONKey(openclawPath(), {"models", "providers", "harrowind", "apiKey"});
  };
  t.note = "Restart the OpenClaw gateway to load Harrowind.";
  return t;
}

}  // namespace targets
