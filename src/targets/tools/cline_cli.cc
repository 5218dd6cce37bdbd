// The Cline CLI adapter: the gateway takes Cline's single OpenAI-compatible
// provider slot in providers.json, and the web MCP servers go into its MCP
// settings file.
#include <string>

#include "platform/clock.h"
#include "platform/env.h"
#include "targets/json.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/claude_code.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

constexpr const char* kSlot = "openai-compatible";

// Cline reads each settings file from its own variable first.
std::string providersPath() {
  return platform::GetenvNonEmpty("CLINE_PROVIDER_SETTINGS_PATH")
      .value_or(clineData({"settings", "providers.json"}));
}

bool slotIsOurs(const JSON& doc) {
  return ownsSlot(textAt(doc, {"providers", kSlot, "settings", "baseUrl"}),
                  textAt(doc, {"providers", kSlot, "settings", "apiKey"}));
}

std::string digits(int64_t v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, width - s.size(), '0');
  return s;
}

// Returns the current UTC time as RFC 3339 with the fraction of the second
// trimmed of trailing zeros (no dot when it is zero).
std::string nowStamp() {
  const platform::UtcTime t = platform::NowUtc();
  std::string s = digits(t.year, 4) + "-" + digits(t.month, 2) + "-" + digits(t.day, 2) + "T" +
                  digits(t.hour, 2) + ":" + digits(t.minute, 2) + ":" + digits(t.second, 2);
  if (t.nanos > 0) {
    std::string frac = digits(t.nanos, 9);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s + "Z";
}

base::Status applyProviders(JSON& doc, const Config& cfg, FileReport& report) {
  if (!cfg.addModels) return {};
  const bool ours = slotIsOurs(doc);
  // A model-list refresh never takes over a slot that points elsewhere.
  if (cfg.refresh && !ours) return base::Fail(base::FromSentinel(ErrNotOurs));
  if (!ours) {
    // The user's own entry in the slot comes back whole at a removal.
    noteContainer(doc, {"providers"}, report);
    noteUser(doc, {"providers", kSlot}, report);
  }
  auto found = obj(doc, {"providers", kSlot, "settings"});
  if (!found) return base::Fail(found.error());
  JSON& settings = **found;
  const std::string before = encodeJSON(settings).value_or("");
  settings.set("provider", JSON::str(kSlot));
  settings.set("apiKey", JSON::str(cfg.modelsKey));
  settings.set("baseUrl", JSON::str(openAIBase(cfg)));
  const JSON* current = settings.find("model");
  auto choice = defaultModel(current && current->isString() ? current->text : "", ours,
                             {"claude-sonnet-5.5"}, cfg);
  if (choice.set) settings.set("model", JSON::str(choice.id));
  // Only a real change of the settings is stamped, so a repeated apply leaves
  // the file as it was.
  if (encodeJSON(settings).value_or("") != before) {
    JSON* slot = doc.find("providers")->find(kSlot);
    slot->set("updatedAt", JSON::str(nowStamp()));
    slot->set("tokenSource", JSON::str("manual"));
  }
  if (!doc.find("version")) {
    noteUser(doc, {"version"}, report);
    doc.set("version", JSON::integer(1));
  }
  if (!doc.find("modes")) {
    noteUser(doc, {"modes"}, report);
    doc.set("modes", JSON::object());
  }
  if (!ours) noteUser(doc, {"lastUsedProvider"}, report);
  doc.set("lastUsedProvider", JSON::str(kSlot));
  return {};
}

base::Status dropProviders(JSON& doc, const Config& cfg) {
  // A slot that points elsewhere is never touched by a removal.
  if (!slotIsOurs(doc)) return {};
  const bool restored = restoreOrDel(doc, {"providers", kSlot}, cfg);
  dropAdded(doc, {"version"}, JSON::integer(1), cfg);
  dropAdded(doc, {"modes"}, JSON::object(), cfg);
  const JSON* last = doc.find("lastUsedProvider");
  if (!last || !last->isString() || last->text != kSlot) return {};
  // The user's provider comes back, unless it was the slot this removal just
  // emptied.
  const Prior* prior = priorAt(cfg, "lastUsedProvider");
  if (prior && prior->value && (restored || recordedJSON(*prior) != JSON::str(kSlot))) {
    restoreOrDel(doc, {"lastUsedProvider"}, cfg);
  } else {
    doc.erase("lastUsedProvider");
  }
  return {};
}

base::Status applyMCP(JSON& doc, const Config& cfg, FileReport& report) {
  if (!cfg.addWeb) return {};
  noteContainer(doc, {"mcpServers"}, report);
  auto found = obj(doc, {"mcpServers"});
  if (!found) return base::Fail(found.error());
  JSON& servers = **found;
  if (!cfg.addServices) servers.erase("harrowind-services");
  for (const auto& s : mcpServers(cfg)) {
    servers.set(
        s.key,
        JSON::object(
            {{"transport",
              JSON::object({
                  {"headers", JSON::object({{"Authorization", JSON::str("Bearer " + cfg.webKey)}})},
                  {"type", JSON::str("streamableHttp")},
                  {"url", JSON::str(s.url)},
              })}}));
  }
  return {};
}

base::Status dropMCP(JSON& doc, const Config& cfg) {
  mcpDrop(doc, {"mcpServers"}, cfg);
  return {};
}

}  // namespace

std::string clineMCPPath() {
  return platform::GetenvNonEmpty("CLINE_MCP_SETTINGS_PATH")
      .value_or(clineData({"settings", "cline_mcp_settings.json"}));
}

ConfigFile clineMCPFile() { return jsonFile(clineMCPPath(), applyMCP, dropMCP); }

std::string clineHome() { return platform::GetenvNonEmpty("CLINE_DIR").value_or(home({".cline"})); }

std::string clineData(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{platform::GetenvNonEmpty("CLINE_DATA_DIR")
                                     .value_or(platform::JoinPath({clineHome(), "data"}))};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

ToolSpec clineCLI() {
  ToolSpec t;
  t.id = "cline";
  t.name = "Cline CLI";
  t.kind = KindModels;
  t.locationVariables = {"CLINE_DIR", "CLINE_DATA_DIR", "CLINE_PROVIDER_SETTINGS_PATH",
                         "CLINE_MCP_SETTINGS_PATH"};
  t.home = clineHome;
  t.detect = detectBy({"cline"}, [] { return std::vector<std::string>{clineData()}; });
  t.files = [] {
    return std::vector<ConfigFile>{
        jsonFile(providersPath(), applyProviders, dropProviders),
        clineMCPFile(),
    };
  };
  t.key = [] {
    return savedSlotKey(providersPath(), {"providers", kSlot, "settings", "apiKey"}, slotIsOurs);
  };
  t.note = "Cline uses one OpenAI-compatible provider slot, and Harrowind now holds it.";
  return t;
}

}  // namespace targets
