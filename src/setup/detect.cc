// Detection order, the --tools selection and the per-tool Config.
#include "setup/detect.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/text.h"

namespace setup {

namespace {

std::vector<std::string_view> splitCommas(std::string_view text) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
}

}  // namespace

std::vector<tool> detectTargets(const std::vector<targets::Target>& entries) {
  std::vector<tool> tools;
  tools.reserve(entries.size());
  for (const targets::Target& entry : entries) {
    tool t;
    static_cast<targets::Target&>(t) = entry;
    targets::Detection d = entry.Detect ? entry.Detect() : targets::Detection{false, "(not found)"};
    t.found = d.found;
    t.detail = std::move(d.detail);
    tools.push_back(std::move(t));
  }
  std::stable_sort(tools.begin(), tools.end(), [](const tool& a, const tool& b) {
    std::string la = base::toLower(a.Name), lb = base::toLower(b.Name);
    if (la != lb) return la < lb;
    return a.ID < b.ID;
  });
  return tools;
}

base::Result<std::vector<tool>> selectTools(const std::vector<tool>& tools, std::string_view text) {
  std::vector<tool> selected;
  if (text.empty()) return selected;
  if (text == "detected") {
    for (const tool& t : tools) {
      if (t.found) selected.push_back(t);
    }
    if (selected.empty()) return base::Fail("no supported tools were detected");
    return selected;
  }
  std::set<std::string> wanted;
  for (std::string_view piece : splitCommas(text)) {
    std::string id = base::toLower(base::trimSpace(piece));
    if (id.empty()) return base::Fail("empty tool ID in --tools");
    wanted.insert(std::move(id));
  }
  for (const tool& t : tools) {
    if (wanted.erase(base::toLower(t.ID)) > 0) selected.push_back(t);
  }
  for (std::string_view piece : splitCommas(text)) {
    std::string trimmed = base::trimSpace(piece);
    if (wanted.count(base::toLower(trimmed)) > 0) {
      return base::Fail("unknown tool " + base::quote(trimmed) + "; run --list");
    }
  }
  return selected;
}

targets::Config configFor(const tool& t, const targets::Config& shared) {
  targets::Config c;
  c.AddModels = shared.AddModels && t.Kind != targets::KindWebOnly && !t.skipModels;
  c.AddWeb = shared.AddWeb && !t.skipWeb;
  if (c.AddModels) {
    c.ModelsKey = shared.ModelsKey;
    c.Models = shared.Models;
  }
  if (c.AddWeb) c.WebKey = shared.WebKey;
  c.APIBase = shared.APIBase;
  c.MCPURL = shared.MCPURL;
  c.AutoUpdate = shared.AutoUpdate;
  c.AddServices = shared.AddServices;
  c.Refresh = shared.Refresh;
  return c;
}

bool selfDiscovering(std::string_view id) {
  static const std::set<std::string, std::less<>> kIDs = {"claude-code", "crush", "hermes"};
  return kIDs.count(id) > 0;
}

}  // namespace setup
