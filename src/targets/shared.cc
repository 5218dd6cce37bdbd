// The default-model rule, the two web MCP servers and the price object that
// every adapter shares.
#include "targets/shared.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "formats/line_pattern.h"
#include "platform/fs.h"

namespace targets {

namespace {

bool inCatalog(const Config& cfg, const std::string& id) {
  return std::any_of(cfg.Models.begin(), cfg.Models.end(),
                     [&](const Model& m) { return m.ID == id; });
}

}  // namespace

const std::vector<std::string>& fallbackModels() {
  static const std::vector<std::string> ids = {"claude-sonnet-5.5", "gpt-6.2-sol",
                                               "deepseek-v4.1-flash", "kimi-k3", "qwen4-max"};
  return ids;
}

ModelChoice defaultModel(const std::string& current, bool ours,
                         const std::vector<std::string>& preferred, const Config& cfg) {
  if (cfg.Models.empty()) return {};
  if (cfg.Refresh || ours) {
    // A refresh never takes over a setting the user pointed elsewhere.
    if (!ours) return {};
    if (inCatalog(cfg, current)) return {current, true};
  }
  for (const auto* list : {&preferred, &fallbackModels()}) {
    for (const auto& id : *list) {
      if (inCatalog(cfg, id)) return {id, true};
    }
  }
  for (const auto& m : cfg.Models) {
    if (m.Tools) return {m.ID, true};
  }
  return {cfg.Models.front().ID, true};
}

std::vector<mcpServer> mcpServers(const Config& cfg) {
  std::vector<mcpServer> out;
  if (!cfg.AddWeb) return out;
  out.push_back({"harrowind", cfg.MCPURL});
  if (cfg.AddServices) {
    std::string base = cfg.MCPURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    out.push_back({"harrowind-services", base + "/harrowind"});
  }
  return out;
}

base::Status mcpSet(JSON& doc, const std::vector<std::string>& container, const JSON& extra,
                    const std::string& urlKey, const Config& cfg) {
  if (!cfg.AddWeb) return {};
  auto found = obj(doc, container);
  if (!found) return base::Fail(found.error());
  JSON& servers = **found;
  if (!cfg.AddServices) servers.erase("harrowind-services");
  for (const auto& server : mcpServers(cfg)) {
    JSON entry = JSON::object();
    entry.set("url", JSON::str(server.url));
    entry.set("headers", JSON::object({{"Authorization", JSON::str("Bearer " + cfg.WebKey)}}));
    if (extra.isObject()) {
      for (const auto& m : extra.members) entry.set(m.key, m.value);
    }
    if (!urlKey.empty() && urlKey != "url") {
      JSON url = std::move(*entry.find("url"));
      entry.erase("url");
      entry.set(urlKey, std::move(url));
    }
    servers.set(server.key, std::move(entry));
  }
  return {};
}

void mcpDrop(JSON& doc, const std::vector<std::string>& container) {
  for (const char* key : {"harrowind", "harrowind-services"}) {
    std::vector<std::string> path = container;
    path.push_back(key);
    del(doc, path);
  }
}

file mcpJSON(std::string path, std::vector<std::string> container, JSON extra, std::string urlKey) {
  return jsonFile(
      std::move(path),
      [container, extra = std::move(extra), urlKey = std::move(urlKey)](
          JSON& doc, const Config& cfg) { return mcpSet(doc, container, extra, urlKey, cfg); },
      [container](JSON& doc, const Config&) -> base::Status {
        mcpDrop(doc, container);
        return {};
      });
}

JSON withCost(JSON entry, const std::string& inputName, const std::string& outputName,
              const std::string& cacheReadName, const std::string& cacheWriteName,
              const Model& model) {
  const Cost& c = model.Cost;
  if (!(c.Input > 0 || c.Output > 0)) return entry;
  JSON cost = JSON::object();
  cost.set(inputName, JSON::real(c.Input));
  cost.set(outputName, JSON::real(c.Output));
  if (c.CacheRead > 0) cost.set(cacheReadName, JSON::real(c.CacheRead));
  if (c.CacheWrite > 0) cost.set(cacheWriteName, JSON::real(c.CacheWrite));
  entry.set("cost", std::move(cost));
  return entry;
}

JSON fitted(JSON v) {
  auto fit = [](JSON& x) {
    x.members.shrink_to_fit();
    x.items.shrink_to_fit();
  };
  fit(v);
  for (JSONMember& m : v.members) fit(m.value);
  for (JSON& item : v.items) fit(item);
  return v;
}

std::string openAIBase(const Config& cfg) {
  std::string base = cfg.APIBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/v1";
}

const Prior* priorAt(const Config& cfg, std::string_view place) {
  for (const Prior& p : cfg.Priors) {
    if (p.place == place) return &p;
  }
  return nullptr;
}

std::string placeName(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += ".";
    out += k;
  }
  return out;
}

void noteUser(const JSON& doc, const std::vector<std::string>& keys, const Config& cfg) {
  if (!cfg.replacing) return;
  const JSON* v = &doc;
  for (const std::string& k : keys) {
    v = v->isObject() ? v->find(k) : nullptr;
    if (v == nullptr) break;
  }
  std::optional<std::string> text;
  if (v != nullptr) {
    auto encoded = encodeJSONInOrder(*v, HTMLChars::AsIs);
    if (encoded) text = std::move(*encoded);
  }
  cfg.replacing(placeName(keys), text);
}

bool restoreOrDel(JSON& doc, const std::vector<std::string>& keys, const Config& cfg) {
  const Prior* p = priorAt(cfg, placeName(keys));
  if (p != nullptr && p->value) {
    // A document holds an object only, so the value is read as a member.
    auto decoded = decodeJSON(Bytes{"{\"v\":" + *p->value + "}"});
    JSON* value = decoded ? decoded->doc.find("v") : nullptr;
    std::vector<std::string> parent(keys.begin(), keys.end() - 1);
    auto holder = obj(doc, parent);
    if (value != nullptr && decoded->doc.members.size() == 1 && holder) {
      // Set in place, so the value stands where the user had it.
      (*holder)->set(keys.back(), std::move(*value));
      return true;
    }
  }
  del(doc, keys);
  return false;
}

namespace {

// The recorded line of a place, when it is one line that still sets key: a
// damaged setup.json must never put anything else into the user's file.
std::optional<std::string> recordedLine(const Config& cfg, const std::string& place,
                                        const std::string& key) {
  const Prior* p = priorAt(cfg, place);
  if (p == nullptr || !p->value) return std::nullopt;
  const std::string& line = *p->value;
  if (line.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return std::nullopt;
  std::string_view rest = std::string_view(line).substr(start);
  if (!rest.starts_with(key)) return std::nullopt;
  rest.remove_prefix(key.size());
  size_t sep = rest.find_first_not_of(' ');
  if (sep == std::string_view::npos || (rest[sep] != '=' && rest[sep] != ':')) return std::nullopt;
  return line;
}

}  // namespace

void noteTopLine(const tomlDoc& doc, const std::string& key, const Config& cfg) {
  if (!cfg.replacing) return;
  long i = topLine(doc, key);
  cfg.replacing(
      key, i < 0 ? std::nullopt : std::optional<std::string>(doc.lines[static_cast<size_t>(i)]));
}

void restoreOrDelTop(tomlDoc& doc, const std::string& key, const Config& cfg) {
  long i = topLine(doc, key);
  if (i < 0) return;
  if (auto line = recordedLine(cfg, key, key); line && line->find('=') != std::string::npos) {
    doc.lines[static_cast<size_t>(i)] = *line;
    return;
  }
  delTop(doc, key);
}

void noteYAMLLine(const yamlDoc& doc, const yamlPath& path, const Config& cfg) {
  if (!cfg.replacing) return;
  yamlSpot spot = doc.find(path);
  cfg.replacing(placeName(path),
                spot.found ? std::optional<std::string>(doc.lines[static_cast<size_t>(spot.line)])
                           : std::nullopt);
}

void restoreOrDelYAML(yamlDoc& doc, const yamlPath& path, const Config& cfg) {
  yamlSpot spot = doc.find(path);
  if (!spot.found) return;
  if (auto line = recordedLine(cfg, placeName(path), path.back())) {
    auto at = doc.lines.begin() + spot.line;
    doc.lines.erase(at, doc.lines.begin() + spot.end);
    doc.lines.insert(doc.lines.begin() + spot.line, *line);
    return;
  }
  doc.del(path, true);
}

base::Result<std::string> savedJSONKey(const std::string& path,
                                       const std::vector<std::string>& keys) {
  auto bytes = platform::Files().readFile(path);
  if (!bytes) return base::Fail(bytes.error());
  auto decoded = decodeJSON(*bytes);
  if (!decoded) return base::Fail(decoded.error());
  std::string key = textAt(decoded->doc, keys);
  if (key.starts_with("Bearer ")) key.erase(0, 7);
  if (key.empty()) return base::Fail("no saved key");
  return key;
}

base::Result<std::string> savedSlotKey(const std::string& path,
                                       const std::vector<std::string>& keys,
                                       bool (*ours)(const JSON& doc)) {
  auto bytes = platform::Files().readFile(path);
  if (!bytes) return base::Fail(bytes.error());
  auto decoded = decodeJSON(*bytes);
  if (!decoded) return base::Fail(decoded.error());
  if (!ours(decoded->doc)) return base::Fail(base::FromSentinel(ErrNotOurs));
  return savedJSONKey(path, keys);
}

const RE2& bearerPattern() {
  static const RE2 re(R"re(Bearer ([^"'\s]+))re", linePatternOptions());
  return re;
}

namespace {
// Build the patterns when the program starts, not on first use.
[[maybe_unused]] const bool compiledAtStart = (bearerPattern(), true);
}  // namespace

}  // namespace targets
