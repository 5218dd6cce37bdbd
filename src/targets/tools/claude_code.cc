// The Claude Code adapter: the gateway's endpoint, key and model choices go
// into the env object of its user settings file; the web MCP servers go into
// its user state file.
#include "targets/tools/claude_code.h"

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

constexpr const char* kBaseURL = "ANTHROPIC_BASE_URL";
constexpr const char* kToken = "ANTHROPIC_AUTH_TOKEN";
constexpr const char* kModel = "ANTHROPIC_MODEL";
constexpr const char* kDiscovery = "CLAUDE_CODE_ENABLE_GATEWAY_MODEL_DISCOVERY";

// The model tiers Claude Code lets the user switch between, each pinned to the
// gateway's model of that tier when the catalog has it.
struct Tier {
  const char* key;
  const char* model;
};
constexpr Tier kTiers[] = {
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", "claude-opus-5.5"},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", "claude-sonnet-5.5"},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "claude-haiku-5.5"},
};

std::string settingsPath() { return platform::JoinPath({claudeDir(), "settings.json"}); }

bool slotIsOurs(const JSON& doc) {
  return ownsSlot(textAt(doc, {"env", kBaseURL}), textAt(doc, {"env", kToken}));
}

base::Status applySettings(JSON& doc, const Config& cfg, FileReport& report) {
  if (!cfg.addModels) return {};
  const bool ours = slotIsOurs(doc);
  // A model-list refresh never takes over a setup that points elsewhere.
  if (cfg.refresh && !ours) return base::Fail(base::FromSentinel(ErrNotOurs));
  if (!ours) {
    // The user's own endpoint, key and model choices, for a removal to give
    // back: everything below that this install sets or takes out.
    noteContainer(doc, {"env"}, report);
    for (const char* key : {kBaseURL, kToken, kDiscovery}) noteUser(doc, {"env", key}, report);
    if (!cfg.models.empty()) {
      for (const auto& tier : kTiers) noteUser(doc, {"env", tier.key}, report);
    }
  }
  auto found = obj(doc, {"env"});
  if (!found) return base::Fail(found.error());
  JSON& env = **found;
  std::string base = cfg.apiBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  env.set(kBaseURL, JSON::str(base));
  env.set(kToken, JSON::str(cfg.modelsKey));
  env.set(kDiscovery, JSON::str("1"));
  const JSON* current = env.find(kModel);
  auto choice = defaultModel(current && current->isString() ? current->text : "", ours,
                             {"claude-sonnet-5.5"}, cfg);
  if (choice.set) {
    if (!ours) noteUser(doc, {"env", kModel}, report);
    env.set(kModel, JSON::str(choice.id));
  }
  for (const auto& tier : kTiers) {
    if (cfg.models.contains(tier.model)) {
      env.set(tier.key, JSON::str(tier.model));
    } else if (!cfg.models.empty()) {
      env.erase(tier.key);
    }
  }
  return {};
}

base::Status dropSettings(JSON& doc, const Config& cfg) {
  // A setup that points elsewhere is never touched by a removal.
  if (!slotIsOurs(doc)) return {};
  for (const char* key :
       {kBaseURL, kToken, kModel, kTiers[0].key, kTiers[1].key, kTiers[2].key, kDiscovery}) {
    restoreOrDel(doc, {"env", key}, cfg);
  }
  return {};
}

base::Result<std::string> savedKey() {
  return savedSlotKey(settingsPath(), {"env", kToken}, slotIsOurs);
}

}  // namespace

bool ownsSlot(std::string_view baseURL, std::string_view key) {
  // The gateway's keys begin with "sk-hrwd-"; the test leaves out the hyphen.
  constexpr std::string_view kKeyTag = "sk-hrwd";
  return baseURL.find("harrowind") != std::string_view::npos || key.starts_with(kKeyTag);
}

std::string claudeDir() {
  return platform::GetenvNonEmpty("CLAUDE_CONFIG_DIR").value_or(home({".claude"}));
}

std::string claudeJSON() {
  if (auto dir = platform::GetenvNonEmpty("CLAUDE_CONFIG_DIR")) {
    return platform::JoinPath({*dir, ".claude.json"});
  }
  return home({".claude.json"});
}

ToolSpec claudeCode() {
  ToolSpec t;
  t.id = "claude-code";
  t.name = "Claude Code";
  t.kind = KindModels;
  t.discovery = Discovery::FindsItself;
  t.locationVariables = {"CLAUDE_CONFIG_DIR"};
  t.home = claudeDir;
  t.detect = detectBy({"claude"}, [] { return std::vector<std::string>{claudeDir()}; });
  t.files = [] {
    return std::vector<ConfigFile>{
        jsonFile(settingsPath(), applySettings, dropSettings),
        mcpJSON(claudeJSON(), {"mcpServers"}, JSON::object({{"type", JSON::str("http")}}), ""),
    };
  };
  t.key = savedKey;
  t.note = "Restart Claude Code, then pick a model with /model.";
  return t;
}

}  // namespace targets
