// The Hermes Agent adapter: the gateway as the custom provider "harrowind" in
// config.yaml, picked as the active provider with a default model, plus the web
// MCP servers; removal also clears our entry from the credential pool.
#include <string>
#include <vector>

#include "formats/yaml.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {
namespace {

// Hermes' own directory, where the platform says Hermes looks. Read at every
// call, so paths follow the environment of the moment.
std::string hermesHome() { return platform::HermesHome(); }

bool listed(const std::string& id, const Config& cfg) {
  for (const Model& m : cfg.Models) {
    if (m.ID == id) return true;
  }
  return false;
}

// The provider's own default when the active model is left alone: the one
// already there while the catalog still lists it, else the first fall-back
// the catalog has, else the first model that can call tools, else the first.
std::string providerDefault(const std::string& current, const Config& cfg) {
  if (cfg.Models.empty() || listed(current, cfg)) return current;
  for (const std::string& id : fallbackModels()) {
    if (listed(id, cfg)) return id;
  }
  for (const Model& m : cfg.Models) {
    if (m.Tools) return m.ID;
  }
  return cfg.Models.front().ID;
}

std::vector<std::string> providerBlock(const std::string& defaultID, const Config& cfg) {
  std::string base = cfg.APIBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  std::vector<std::string> out = {
      "name: " + yamlString("Harrowind"),
      "api: " + yamlString(base + "/v1"),
      "api_key: " + yamlString(cfg.ModelsKey),
      "transport: " + yamlString("chat_completions"),
  };
  if (cfg.AutoUpdate) out.push_back("discover_models: true");
  if (!defaultID.empty()) out.push_back("default_model: " + yamlString(defaultID));
  // Hermes takes the models as a map from ID to settings (older versions drop
  // a list without a word), and a model's own context length keeps it from
  // assuming a default window; an unknown one is left to Hermes to find out.
  if (!cfg.Models.empty()) out.push_back("models:");
  for (const Model& m : cfg.Models) {
    if (m.Context < 1) {
      out.push_back("  " + yamlString(m.ID) + ": {}");
      continue;
    }
    out.push_back("  " + yamlString(m.ID) + ":");
    out.push_back("    context_length: " + std::to_string(m.Context));
  }
  return out;
}

std::vector<std::string> serverBlock(const std::string& url, const Config& cfg) {
  return {
      "url: " + yamlString(url),
      "headers:",
      "  Authorization: " + yamlString("Bearer " + cfg.WebKey),
  };
}

bool providerIsOurs(const yamlDoc& doc) {
  std::string p = doc.get({"model", "provider"});
  return p == "custom:harrowind" || p == "harrowind";
}

base::Status applyTo(yamlDoc& doc, const Config& cfg) {
  if (cfg.AddModels) {
    bool ours = providerIsOurs(doc);
    ModelChoice choice = defaultModel(doc.get({"model", "default"}), ours, {}, cfg);
    std::string provDefault =
        choice.set ? choice.id
                   : providerDefault(doc.get({"providers", "harrowind", "default_model"}), cfg);
    if (auto st = doc.set({"providers", "harrowind"}, "", providerBlock(provDefault, cfg)); !st) {
      return base::Fail(st.error());
    }
    if (choice.set) {
      yamlSpot model = doc.find({"model"});
      if (!ours) {
        // A model given as one scalar is the user's whole choice; in a block
        // their provider and default are.
        const bool scalar = model.found && !doc.inlineValue(model.line).empty();
        if (scalar) {
          noteYAMLLine(doc, {"model"}, cfg);
        } else {
          noteYAMLLine(doc, {"model", "provider"}, cfg);
          noteYAMLLine(doc, {"model", "default"}, cfg);
        }
      }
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

  if (cfg.AddWeb) {
    std::vector<mcpServer> servers = mcpServers(cfg);
    for (const mcpServer& s : servers) {
      if (auto st = doc.set({"mcp_servers", s.key}, "", serverBlock(s.url, cfg)); !st) {
        return base::Fail(st.error());
      }
    }
    if (!cfg.AddServices) doc.del({"mcp_servers", "harrowind-services"}, true);
  }
  return {};
}

base::Result<Bytes> applyConfig(const Bytes& current, const Config& cfg) {
  return editYAML(current, [&](yamlDoc& doc) { return applyTo(doc, cfg); });
}

base::Status dropFrom(yamlDoc& doc, const Config& cfg) {
  if (providerIsOurs(doc)) {
    const Prior* whole = priorAt(cfg, "model");
    if (whole != nullptr && whole->value) {
      // The user's scalar comes back once the block holds nothing of theirs.
      doc.del({"model", "provider"}, false);
      doc.del({"model", "default"}, false);
      yamlSpot model = doc.find({"model"});
      if (model.found && model.end == model.line + 1) restoreOrDelYAML(doc, {"model"}, cfg);
    } else {
      restoreOrDelYAML(doc, {"model", "provider"}, cfg);
      restoreOrDelYAML(doc, {"model", "default"}, cfg);
    }
  }
  doc.del({"providers", "harrowind"}, true);
  doc.del({"mcp_servers", "harrowind"}, true);
  doc.del({"mcp_servers", "harrowind-services"}, true);
  return {};
}

base::Result<Bytes> dropConfig(const std::string& current, const Config& cfg) {
  return editYAML(current, [&](yamlDoc& doc) { return dropFrom(doc, cfg); });
}

base::Status dropCredential(JSON& doc) {
  JSON* pool = doc.find("credential_pool");
  if (pool != nullptr && pool->isObject()) pool->erase("custom:harrowind");
  return {};
}

base::Result<std::string> savedKey() {
  auto data = platform::Files().readFile(platform::JoinPath({hermesHome(), "config.yaml"}));
  if (!data) return base::Fail(data.error());
  auto doc = parseYAML(*data);
  if (!doc) return base::Fail(doc.error());
  std::string key = doc->get({"providers", "harrowind", "api_key"});
  if (key.empty()) return base::Fail("no saved key");
  return key;
}

}  // namespace

tool hermes() {
  tool t;
  t.id = "hermes";
  t.name = "Hermes Agent";
  t.kind = KindModels;
  t.detect = detectBy({"hermes"}, [] { return std::vector<std::string>{hermesHome()}; });
  t.files = [] {
    std::string dir = hermesHome();
    return std::vector<file>{
        file{platform::JoinPath({dir, "config.yaml"}), applyConfig, dropConfig},
        file{platform::JoinPath({dir, "auth.json"}),
             [](const Bytes&, const Config&) -> base::Result<Bytes> { return Bytes{}; },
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
