// The Kimi Code adapter: in every Kimi home it finds, the provider "harrowind"
// with one model table per catalog model and the default model in config.toml,
// and the web MCP servers in mcp.json.
#include <cstdint>
#include <string>
#include <vector>

#include "formats/toml.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/files.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {
namespace {

constexpr std::string_view ourPrefix = "harrowind/";

// One Kimi home: its directory and the provider type its generation reads.
struct kimiHome {
  std::string dir;
  std::string kind;  // "openai_legacy" or "openai"
};

// Returns the homes to configure, read afresh at every call: KIMI_SHARE_DIR
// alone when set, else KIMI_CODE_HOME alone when set, else ".kimi-code" when it
// exists and ".kimi" when it exists or nothing else was found.
std::vector<kimiHome> kimiHomes() {
  if (auto v = platform::GetenvNonEmpty("KIMI_SHARE_DIR")) return {{*v, "openai_legacy"}};
  if (auto v = platform::GetenvNonEmpty("KIMI_CODE_HOME")) return {{*v, "openai"}};
  std::vector<kimiHome> out;
  std::string code = home({".kimi-code"});
  if (exists(code)) out.push_back({code, "openai"});
  std::string legacy = home({".kimi"});
  if (exists(legacy) || out.empty()) out.push_back({legacy, "openai_legacy"});
  return out;
}

bool providerOnly(const std::vector<std::string>& name) {
  return name.size() >= 2 && name[0] == "providers" && name[1] == "harrowind";
}

bool providerOrModel(const std::vector<std::string>& name) {
  return providerOnly(name) ||
         (name.size() == 2 && name[0] == "models" && name[1].starts_with(ourPrefix));
}

std::string withoutTrailingSlash(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

std::vector<std::string> providerLines(const std::string& kind, const Config& cfg) {
  return {
      "[providers.harrowind]",
      "type = " + tomlString(kind),
      "base_url = " + tomlString(withoutTrailingSlash(cfg.apiBase) + "/v1"),
      "api_key = " + tomlString(cfg.modelsKey),
  };
}

void appendModel(std::vector<std::string>& block, const Model& m) {
  std::vector<std::string> caps;
  if (m.vision) caps.push_back("image_in");
  if (m.reasoning) caps.push_back("thinking");
  block.push_back("");
  block.push_back("[models." + tomlString(std::string(ourPrefix) + m.id) + "]");
  block.push_back("provider = " + tomlString("harrowind"));
  block.push_back("model = " + tomlString(m.id));
  block.push_back("max_context_size = " + std::to_string(m.context > 0 ? m.context : 128000));
  block.push_back("capabilities = " + tomlArray(caps));
  if (m.output > 0) block.push_back("max_output_size = " + std::to_string(m.output));
  if (!m.efforts.empty()) {
    block.push_back("support_efforts = " + tomlArray(m.efforts));
    if (!m.defaultEffort.empty())
      block.push_back("default_effort = " + tomlString(m.defaultEffort));
  }
}

base::Status applyTo(TOMLDoc& doc, const std::string& kind, const Config& cfg, FileReport& report) {
  std::string currentModel = topString(doc, "default_model");
  bool ours = currentModel.starts_with(ourPrefix);
  if (ours) currentModel.erase(0, ourPrefix.size());

  std::vector<std::string> block = providerLines(kind, cfg);
  if (cfg.models.empty()) {
    // Without a catalog the model tables of an earlier run stay as they are.
    replaceTables(doc, providerOnly, block);
  } else {
    // A catalog may list an ID twice; a second table of the same name would
    // make the file unreadable, so each ID gets one table, the first.
    const std::vector<uint32_t>& order = cfg.models.idOrder();
    std::vector<bool> first(order.size(), false);
    for (size_t k = 0; k < order.size(); ++k) {
      first[order[k]] = k == 0 || cfg.models[order[k - 1]].id != cfg.models[order[k]].id;
    }
    for (size_t i = 0; i < cfg.models.size(); ++i) {
      if (first[i]) appendModel(block, cfg.models[i]);
    }
    replaceTables(doc, providerOrModel, block);
  }

  ModelChoice choice = defaultModel(currentModel, ours, {"kimi-k3"}, cfg);
  if (choice.set) {
    if (!ours) noteTopLine(doc, "default_model", report);
    setTop(doc, "default_model", tomlString(std::string(ourPrefix) + choice.id));
  }
  return {};
}

base::Result<Bytes> applyConfig(const std::string& kind, const Bytes& current, const Config& cfg,
                                FileReport& report) {
  if (!cfg.addModels) return Bytes{};
  return editTOML(current, [&](TOMLDoc& doc) { return applyTo(doc, kind, cfg, report); });
}

base::Status dropFrom(TOMLDoc& doc, const Config& cfg) {
  if (topString(doc, "default_model").starts_with(ourPrefix)) {
    restoreOrDelTop(doc, "default_model", cfg);
  }
  dropTables(doc, providerOrModel);
  return {};
}

base::Result<Bytes> dropConfig(const std::string& current, const Config& cfg) {
  return editTOML(current, [&](TOMLDoc& doc) { return dropFrom(doc, cfg); });
}

// Returns the config.toml file of one home.
ConfigFile kimiConfig(const std::string& dir, const std::string& kind) {
  return ConfigFile{
      platform::JoinPath({dir, "config.toml"}),
      [kind](const Bytes& current, const Config& cfg, FileReport& report) {
        return applyConfig(kind, current, cfg, report);
      },
      dropConfig,
  };
}

base::Result<std::string> savedKey() {
  for (const kimiHome& h : kimiHomes()) {
    auto data = platform::CurrentEnv().readFile(platform::JoinPath({h.dir, "config.toml"}));
    if (!data) continue;
    TOMLDoc doc = parseTOML(*data);
    std::string key = tomlValue(tableString(doc, {"providers", "harrowind"}, "api_key"));
    if (!key.empty()) return key;
  }
  return base::Fail("no saved key");
}

}  // namespace

ToolSpec kimi() {
  ToolSpec t;
  t.id = "kimi";
  t.name = "Kimi Code";
  t.kind = KindModels;
  t.locationVariables = {"KIMI_SHARE_DIR", "KIMI_CODE_HOME"};
  t.home = [] { return kimiHomes().front().dir; };
  t.detect = detectBy(
      {"kimi"}, [] { return std::vector<std::string>{home({".kimi"}), home({".kimi-code"})}; });
  t.files = [] {
    std::vector<ConfigFile> out;
    for (const kimiHome& h : kimiHomes()) {
      out.push_back(kimiConfig(h.dir, h.kind));
      out.push_back(mcpJSON(platform::JoinPath({h.dir, "mcp.json"}), {"mcpServers"},
                            JSON::object({{"transport", JSON::str("http")}}), "url"));
    }
    return out;
  };
  t.key = savedKey;
  t.note = "Start a new Kimi session, then pick a model with /model.";
  return t;
}

}  // namespace targets
