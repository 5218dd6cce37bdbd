// The Hermes Agent adapter: the gateway as the custom provider "harrowind" in
// config.yaml, picked as the active provider with a default model, plus the web
// MCP servers; removal also clears our entry from the credential pool.
#include <re2/re2.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "formats/yaml.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {
namespace {

// The provider's own default when the active model is left alone: the one
// already there while the catalog still lists it, else the first fall-back
// the catalog has, else the first model that can call tools, else the first.
std::string providerDefault(const std::string& current, const Config& cfg) {
  if (cfg.models.empty() || cfg.models.contains(current)) return current;
  for (const std::string& id : fallbackModels()) {
    if (cfg.models.contains(id)) return id;
  }
  for (const Model& m : cfg.models) {
    if (m.tools) return m.id;
  }
  return cfg.models.front().id;
}

std::vector<std::string> providerBlock(const std::string& defaultID, const Config& cfg) {
  std::string base = cfg.apiBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<std::string> out = {
      "name: " + yamlString("Harrowind"),
      "api: " + yamlString(base + "/v1"),
      "api_key: " + yamlString(cfg.modelsKey),
      "transport: " + yamlString("chat_completions"),
  };
  if (cfg.autoUpdate) out.push_back("discover_models: true");
  if (!defaultID.empty()) out.push_back("default_model: " + yamlString(defaultID));
  // Hermes takes the models as a map from ID to settings (older versions drop
  // a list without a word), and a model's own context length keeps it from
  // assuming a default window; an unknown one is left to Hermes to find out.
  if (!cfg.models.empty()) out.push_back("models:");
  for (const Model& m : cfg.models) {
    if (m.context < 1) {
      out.push_back("  " + yamlString(m.id) + ": {}");
      continue;
    }
    out.push_back("  " + yamlString(m.id) + ":");
    out.push_back("    context_length: " + std::to_string(m.context));
  }
  return out;
}

std::vector<std::string> serverBlock(const std::string& url, const Config& cfg) {
  return {
      "url: " + yamlString(url),
      "headers:",
      "  Authorization: " + yamlString("Bearer " + cfg.webKey),
  };
}

bool providerIsOurs(const YAMLDoc& doc) {
  std::string p = doc.get({"model", "provider"});
  return p == "custom:harrowind" || p == "harrowind";
}

base::Status applyTo(YAMLDoc& doc, const Config& cfg, FileReport& report) {
  if (cfg.addModels) {
    bool ours = providerIsOurs(doc);
    ModelChoice choice = defaultModel(doc.get({"model", "default"}), ours, {}, cfg);
    std::string provDefault =
        choice.set ? choice.id
                   : providerDefault(doc.get({"providers", "harrowind", "default_model"}), cfg);
    if (!doc.find({"providers", "harrowind"}).found) noteYAMLContainer(doc, {"providers"}, report);
    if (auto st = doc.set({"providers", "harrowind"}, "", providerBlock(provDefault, cfg)); !st) {
      return base::Fail(st.error());
    }
    if (choice.set) {
      YAMLSpot model = doc.find({"model"});
      // The user's whole model block: their provider, default, endpoint and
      // key, which this install replaces or takes out.
      if (!ours) noteYAMLLine(doc, {"model"}, report);
      if (model.found) {
        std::string v = doc.inlineValue(model.line);
        if (!v.empty() && v != "{}" && v != "~" && v != "null") {
          if (auto st = doc.set({"model"}, ""); !st) return base::Fail(st.error());
        }
      }
      if (!ours) {
        for (const char* k : {"api_key", "api", "api_mode", "base_url"})
          doc.del({"model", k}, false);
      }
      if (auto st = doc.set({"model", "provider"}, yamlString("custom:harrowind")); !st) {
        return base::Fail(st.error());
      }
      if (auto st = doc.set({"model", "default"}, yamlString(choice.id)); !st) {
        return base::Fail(st.error());
      }
    }
  }

  if (cfg.addWeb) {
    if (!doc.find({"mcp_servers", "harrowind"}).found)
      noteYAMLContainer(doc, {"mcp_servers"}, report);
    std::vector<MCPServer> servers = mcpServers(cfg);
    for (const MCPServer& s : servers) {
      if (auto st = doc.set({"mcp_servers", s.key}, "", serverBlock(s.url, cfg)); !st) {
        return base::Fail(st.error());
      }
    }
    if (!cfg.addServices) doc.del({"mcp_servers", "harrowind-services"}, true);
  }
  return {};
}

base::Result<Bytes> applyConfig(const Bytes& current, const Config& cfg, FileReport& report) {
  return editYAML(current, [&](YAMLDoc& doc) { return applyTo(doc, cfg, report); });
}

// The keys of the model block that an install sets or takes out.
constexpr const char* kSetKeys[] = {"provider", "default"};
constexpr const char* kTakenKeys[] = {"api_key", "api", "api_mode", "base_url"};

// Returns the keys directly under the block that the first of lines opens, in
// order.
std::vector<std::string> childKeys(const YAMLDoc& block) {
  std::vector<std::string> keys;
  const std::vector<bool> text = block.scalarLines();
  int indent = -1;
  for (size_t i = 1; i < block.lines.size(); ++i) {
    const std::string& line = block.lines[i];
    if (text[i] || !yamlContent(line)) continue;
    const int at = static_cast<int>(line.find_first_not_of(' '));
    if (indent < 0) indent = at;
    std::string lead, key;
    if (at == indent && RE2::FullMatch(line, yamlKeyPattern(), &lead, &key)) {
      keys.push_back(yamlKey(key));
    }
  }
  return keys;
}

// Gives the user's model block (as recorded) back key by key: provider and
// default as they were, the endpoint and key the install took out at their
// old places. Keys the user added since stay where they are.
void restoreModelBlock(YAMLDoc& doc, const std::vector<std::string>& recorded) {
  YAMLDoc user;
  user.lines = recorded;
  user.lines.front() = "model:";
  const std::vector<std::string> order = childKeys(user);
  auto userBlock = [&](const std::string& key) -> std::optional<std::vector<std::string>> {
    YAMLSpot at = user.find({"model", key});
    if (!at.found) return std::nullopt;
    return std::vector<std::string>(user.lines.begin() + at.line, user.lines.begin() + at.end);
  };
  // Where a key that is missing now goes: before the first key that followed
  // it in the user's block and is still there, else at the block's end.
  auto insert = [&](const std::string& key, const std::vector<std::string>& lines) {
    auto self = std::find(order.begin(), order.end(), key);
    int line = doc.find({"model"}).end;
    for (auto next = self + (self == order.end() ? 0 : 1); next != order.end(); ++next) {
      YAMLSpot there = doc.find({"model", *next});
      if (there.found) {
        line = there.line;
        break;
      }
    }
    doc.lines.insert(doc.lines.begin() + line, lines.begin(), lines.end());
  };
  for (const char* key : kSetKeys) {
    auto lines = userBlock(key);
    YAMLSpot now = doc.find({"model", key});
    if (!lines) {
      doc.del({"model", key}, false);
    } else if (now.found) {
      doc.lines.erase(doc.lines.begin() + now.line, doc.lines.begin() + now.end);
      doc.lines.insert(doc.lines.begin() + now.line, lines->begin(), lines->end());
    } else {
      insert(key, *lines);
    }
  }
  for (const char* key : kTakenKeys) {
    auto lines = userBlock(key);
    if (lines && !doc.find({"model", key}).found) insert(key, *lines);
  }
}

base::Status dropFrom(YAMLDoc& doc, const Config& cfg) {
  if (providerIsOurs(doc)) {
    auto whole = recordedYAMLBlock(cfg, {"model"});
    YAMLDoc user;
    if (whole) user.lines = *whole;
    if (whole && !user.inlineValue(0).empty()) {
      // The user's scalar comes back once the block holds nothing of theirs.
      doc.del({"model", "provider"}, false);
      doc.del({"model", "default"}, false);
      YAMLSpot model = doc.find({"model"});
      if (model.found && model.end == model.line + 1) restoreOrDelYAML(doc, {"model"}, cfg);
    } else if (whole) {
      restoreModelBlock(doc, *whole);
    } else {
      restoreOrDelYAML(doc, {"model", "provider"}, cfg);
      restoreOrDelYAML(doc, {"model", "default"}, cfg);
    }
  }
  dropYAMLKeeping(doc, {"providers", "harrowind"}, cfg);
  dropYAMLKeeping(doc, {"mcp_servers", "harrowind"}, cfg);
  dropYAMLKeeping(doc, {"mcp_servers", "harrowind-services"}, cfg);
  return {};
}

base::Result<Bytes> dropConfig(const std::string& current, const Config& cfg) {
  return editYAML(current, [&](YAMLDoc& doc) { return dropFrom(doc, cfg); });
}

base::Status dropCredential(JSON& doc) {
  JSON* pool = doc.find("credential_pool");
  if (pool != nullptr && pool->isObject()) pool->erase("custom:harrowind");
  return {};
}

base::Result<std::string> savedKey() {
  auto data = platform::CurrentEnv().readFile(platform::JoinPath({hermesHome(), "config.yaml"}));
  if (!data) return base::Fail(data.error());
  auto doc = parseYAML(*data);
  if (!doc) return base::Fail(doc.error());
  std::string key = doc->get({"providers", "harrowind", "api_key"});
  if (key.empty()) return base::Fail("no saved key");
  return key;
}

}  // namespace

ToolSpec hermes() {
  ToolSpec t;
  t.id = "hermes";
  t.name = "Hermes Agent";
  t.kind = KindModels;
  t.discovery = Discovery::FindsItself;
  t.locationVariables = {"HERMES_HOME", "LOCALAPPDATA"};
  t.home = hermesHome;
  t.detect = detectBy({"hermes"}, [] { return std::vector<std::string>{hermesHome()}; });
  t.files = [] {
    std::string dir = hermesHome();
    return std::vector<ConfigFile>{
        ConfigFile{platform::JoinPath({dir, "config.yaml"}), applyConfig, dropConfig},
        ConfigFile{
            platform::JoinPath({dir, "auth.json"}),
            [](const Bytes&, const Config&, FileReport&) -> base::Result<Bytes> { return Bytes{}; },
            [](const std::string& current, const Config&) -> base::Result<Bytes> {
              return editJSON(Bytes{current}, dropCredential);
            }},
    };
  };
  t.key = savedKey;
  t.note = "Start a new Hermes session to use Harrowind models.";
  return t;
}

}  // namespace targets
