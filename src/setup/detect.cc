// Detection order, the --tools selection and the per-tool Config.
#include "setup/detect.h"

#include <algorithm>
#include <set>
#include <utility>

#include "base/text.h"
#include "targets/registry.h"

namespace setup {

namespace {

// Keeps empty pieces: "a,,b" gives "a", "", "b", a trailing comma gives an empty last piece, and
// "" gives one empty piece, so selectTools can reject each of them.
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

std::vector<Selection> detectTargets(const std::vector<targets::ToolSpec>& entries) {
  std::vector<Selection> tools;
  tools.reserve(entries.size());
  for (const targets::ToolSpec& entry : entries) {
    // An entry without a detect function counts as not found, with the same detail text as a tool
    // that detection missed.
    targets::Detection d = entry.detect ? entry.detect() : targets::Detection{false, "(not found)"};
    tools.push_back(Selection{entry, d.found, std::move(d.detail)});
  }
  // stable_sort keeps the registry order for rows whose lower-cased name and ID are both equal.
  std::stable_sort(tools.begin(), tools.end(), [](const Selection& a, const Selection& b) {
    std::string la = base::toLower(a.row.name), lb = base::toLower(b.row.name);
    if (la != lb) return la < lb;
    return a.row.id < b.row.id;
  });
  return tools;
}

base::Result<std::vector<Selection>> selectTools(const std::vector<Selection>& tools,
                                                 std::string_view text) {
  std::vector<Selection> selected;
  if (text.empty()) return selected;
  if (text == "detected") {
    for (const Selection& t : tools) {
      if (t.found) selected.push_back(t);
    }
    if (selected.empty()) return base::Fail("no supported tools were detected");
    return selected;
  }
  // The set folds repeats, so "a,A" selects the tool once.
  std::set<std::string> wanted;
  for (std::string_view piece : splitCommas(text)) {
    std::string id = base::toLower(base::trimSpace(piece));
    if (id.empty()) return base::Fail("empty tool ID in --tools");
    wanted.insert(std::move(id));
  }
  for (const Selection& t : tools) {
    // Walking tools rather than the list gives display order; erase removes each matched ID, so
    // whatever stays in wanted is unknown.
    if (wanted.erase(base::toLower(t.row.id)) > 0) selected.push_back(t);
  }
  // The set is sorted, so the pieces are walked again to name the first unknown ID in the order
  // typed and with its own case.
  for (std::string_view piece : splitCommas(text)) {
    std::string trimmed = base::trimSpace(piece);
    if (wanted.count(base::toLower(trimmed)) > 0) {
      return base::Fail("unknown tool " + base::quote(trimmed) + "; run --list");
    }
  }
  return selected;
}

targets::Config configFor(const Selection& t, const targets::Config& shared) {
  targets::Config c;
  // A web-only tool never gets models, whatever the shared Config says.
  c.addModels = shared.addModels && t.row.kind != targets::KindWebOnly && !t.skipModels;
  c.addWeb = shared.addWeb && !t.skipWeb;
  if (c.addModels) {
    c.modelsKey = shared.modelsKey;
    c.models = shared.models;
  }
  if (c.addWeb) c.webKey = shared.webKey;
  c.apiBase = shared.apiBase;
  c.mcpURL = shared.mcpURL;
  c.autoUpdate = shared.autoUpdate;
  c.addServices = shared.addServices;
  c.refresh = shared.refresh;
  return c;
}

bool selfDiscovering(std::string_view id) {
  // An unknown ID has no registry entry and gives false.
  const targets::ToolSpec* t = targets::Find(id);
  return t != nullptr && t->discovery == targets::Discovery::FindsItself;
}

}  // namespace setup
