// The Codex adapter: the gateway as the model provider "harrowind" (Responses
// protocol) made active with a default model, and the web MCP servers as
// server tables, all in Codex's one config.toml.
#include <string>
#include <vector>

#include "formats/toml.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {
namespace {

// Codex's own directory: CODEX_HOME when set, else home + ".codex". Read at
// every call, so paths follow the environment of the moment.
std::string codexHome() {
  if (auto v = platform::GetenvNonEmpty("CODEX_HOME")) return *v;
  return home({".codex"});
}

std::string configPath() { return platform::JoinPath({codexHome(), "config.toml"}); }

// Accepts a table whose first two name parts are a and b, so sub-tables such
// as mcp_servers.harrowind.env are ours too.
TOMLPredicate tablesUnder(std::string a, std::string b) {
  return [a = std::move(a), b = std::move(b)](const std::vector<std::string>& name) {
    return name.size() >= 2 && name[0] == a && name[1] == b;
  };
}

const TOMLPredicate& providerTable() {
  static const TOMLPredicate p = tablesUnder("model_providers", "harrowind");
  return p;
}
const TOMLPredicate& mainServerTable() {
  static const TOMLPredicate p = tablesUnder("mcp_servers", "harrowind");
  return p;
}
const TOMLPredicate& servicesServerTable() {
  static const TOMLPredicate p = tablesUnder("mcp_servers", "harrowind-services");
  return p;
}

std::string withoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::vector<std::string> providerBlock(const Config& cfg) {
  return {
      "[model_providers.harrowind]",
      "name = " + tomlString("Harrowind"),
      "base_url = " + tomlString(withoutTrailingSlash(cfg.apiBase) + "/v1"),
      "wire_api = \"responses\"",
      "http_headers = " + tomlInline({{"Authorization", "Bearer " + cfg.modelsKey}}),
      "requires_openai_auth = false",
  };
}

std::vector<std::string> serverBlock(const std::string& key, const std::string& url,
                                     const Config& cfg) {
  return {
      "[mcp_servers." + key + "]",
      "url = " + tomlString(url),
      "http_headers = " + tomlInline({{"Authorization", "Bearer " + cfg.webKey}}),
  };
}

base::Status applyTo(TOMLDoc& doc, const Config& cfg, FileReport& report) {
  bool ours = topString(doc, "model_provider") == "harrowind";
  if (cfg.addModels && (!cfg.refresh || ours)) {
    replaceTables(doc, providerTable(), providerBlock(cfg));
    ModelChoice choice = defaultModel(topString(doc, "model"), ours, {"gpt-6.2-sol"}, cfg);
    if (choice.set) {
      if (!ours) {
        noteTopLine(doc, "model", report);
        noteTopLine(doc, "model_provider", report);
      }
      // "model" first, so a file without either key reads model, then provider.
      setTop(doc, "model", tomlString(choice.id));
      setTop(doc, "model_provider", tomlString("harrowind"));
    }
  }
  if (cfg.addWeb) {
    std::vector<MCPServer> servers = mcpServers(cfg);
    for (const MCPServer& s : servers) {
      const TOMLPredicate& owned = s.key == "harrowind" ? mainServerTable() : servicesServerTable();
      replaceTables(doc, owned, serverBlock(s.key, s.url, cfg));
    }
    if (!cfg.addServices) dropTables(doc, servicesServerTable());
  }
  return {};
}

base::Result<Bytes> applyConfig(const Bytes& current, const Config& cfg, FileReport& report) {
  return editTOML(current, [&](TOMLDoc& doc) { return applyTo(doc, cfg, report); });
}

base::Status dropFrom(TOMLDoc& doc, const Config& cfg) {
  // The "model" key is only ours while our provider is the active one.
  if (topString(doc, "model_provider") == "harrowind") {
    restoreOrDelTop(doc, "model_provider", cfg);
    restoreOrDelTop(doc, "model", cfg);
  }
  dropTables(doc, providerTable());
  dropTables(doc, [](const std::vector<std::string>& name) {
    return mainServerTable()(name) || servicesServerTable()(name);
  });
  return {};
}

base::Result<Bytes> dropConfig(const std::string& current, const Config& cfg) {
  return editTOML(current, [&](TOMLDoc& doc) { return dropFrom(doc, cfg); });
}

base::Result<std::string> savedKey() {
  auto data = platform::CurrentEnv().readFile(configPath());
  if (!data) return base::Fail(data.error());
  TOMLDoc doc = parseTOML(*data);
  std::string headers = tableString(doc, {"model_providers", "harrowind"}, "http_headers");
  // The key is read as TOML reads it, escapes decoded, so a key holding a
  // backslash or a quote comes back as it was given.
  auto value = tomlInlineString(headers, "Authorization");
  if (value && value->starts_with("Bearer ")) {
    std::string key = value->substr(7);
    if (!key.empty()) return key;
  }
  return base::Fail("no saved key");
}

}  // namespace

ToolSpec codex() {
  ToolSpec t;
  t.id = "codex";
  t.name = "Codex";
  t.kind = KindModels;
  t.locationVariables = {"CODEX_HOME"};
  t.home = codexHome;
  t.detect = detectBy({"codex"}, [] { return std::vector<std::string>{codexHome()}; });
  t.files = [] {
    return std::vector<ConfigFile>{ConfigFile{configPath(), applyConfig, dropConfig}};
  };
  t.key = savedKey;
  t.note = "Restart Codex, then pick a model with /model.";
  return t;
}

}  // namespace targets
