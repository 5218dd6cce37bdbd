// The default-model rule, the two web MCP servers and the price object that
// every adapter shares.
#include "targets/shared.h"

#include <algorithm>
#include <utility>

#include "platform/fs.h"
#include "targets/line_pattern.h"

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
      [container](JSON& doc) -> base::Status {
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

std::string openAIBase(const Config& cfg) {
  std::string base = cfg.APIBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/v1";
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

const RE2& bearerPattern() {
  static const RE2 re(R"re(Bearer ([^"'\s]+))re", linePatternOptions());
  return re;
}

namespace {
// Build the patterns when the program starts, not on first use.
[[maybe_unused]] const bool compiledAtStart = (bearerPattern(), true);
}  // namespace

}  // namespace targets
