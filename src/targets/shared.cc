// The default-model rule, the two web MCP servers and the price object that
// every adapter shares.
#include "targets/shared.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "formats/line_pattern.h"
#include "platform/fs.h"
#include "platform/os.h"

namespace targets {

// Tried after the caller's preferred IDs and before any model with tools; the first of these
// present in the run's list is chosen.
const std::vector<std::string>& fallbackModels() {
  static const std::vector<std::string> ids = {"claude-sonnet-5.5", "gpt-6.2-sol",
                                               "deepseek-v4.1-flash", "kimi-k3", "qwen4-max"};
  return ids;
}

// With no models the choice is empty. On a refresh, or when the setting is ours, a setting that is
// not ours is left alone and a current value still in the list is kept. Otherwise, including a
// plain run over the user's own setting, the search goes preferred, then fallbackModels, then the
// first model with tools, then the first model. E.g. ours true, current gone from the list,
// preferred empty: the first fallback ID in the list wins.
ModelChoice defaultModel(const std::string& current, bool ours,
                         const std::vector<std::string>& preferred, const Config& cfg) {
  if (cfg.models.empty()) return {};
  if (cfg.refresh || ours) {
    // A refresh never takes over a setting the user pointed elsewhere.
    if (!ours) return {};
    if (cfg.models.contains(current)) return {current, true};
  }
  // preferred is searched fully before the fallback list, so a preferred ID anywhere in it beats
  // every fallback.
  for (const auto* list : {&preferred, &fallbackModels()}) {
    for (const auto& id : *list) {
      if (cfg.models.contains(id)) return {id, true};
    }
  }
  for (const auto& m : cfg.models) {
    if (m.tools) return {m.id, true};
  }
  // The list is known to be non-empty here, checked at the top.
  return {cfg.models.front().id, true};
}

// Nothing when web servers are off; the services server is only ever added after the main one.
std::vector<MCPServer> mcpServers(const Config& cfg) {
  std::vector<MCPServer> out;
  if (!cfg.addWeb) return out;
  out.push_back({"harrowind", cfg.mcpURL});
  if (cfg.addServices) {
    std::string base = cfg.mcpURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    out.push_back({"harrowind-services", base + "/harrowind"});
  }
  return out;
}

// Writes each server as an object holding url and an Authorization header with the web key, under
// the object at container. extra's members are set afterwards, so they can override url or
// headers; urlKey then renames url.
base::Status mcpSet(JSON& doc, const std::vector<std::string>& container, const JSON& extra,
                    const std::string& urlKey, const Config& cfg, FileReport& report) {
  if (!cfg.addWeb) return {};
  // Recorded before the container is touched, so a removal can tell what the user had there.
  noteContainer(doc, container, report);
  auto found = obj(doc, container);
  if (!found) return base::Fail(found.error());
  JSON& servers = **found;
  // With services off, an entry left by an earlier run is taken out here, since the loop below
  // only writes servers that are on.
  if (!cfg.addServices) servers.erase("harrowind-services");
  for (const auto& server : mcpServers(cfg)) {
    JSON entry = JSON::object();
    entry.set("url", JSON::str(server.url));
    entry.set("headers", JSON::object({{"Authorization", JSON::str("Bearer " + cfg.webKey)}}));
    if (extra.isObject()) {
      for (const auto& m : extra.members) entry.set(m.key, m.value);
    }
    if (!urlKey.empty() && urlKey != "url") {
      // The url value is moved out and set again under urlKey, so the entry holds the address
      // under one key only.
      JSON url = std::move(*entry.find("url"));
      entry.erase("url");
      entry.set(urlKey, std::move(url));
    }
    servers.set(server.key, std::move(entry));
  }
  return {};
}

// Both keys are removed whatever the current settings, so a removal after services were turned off
// still clears the services entry; delKeeping then prunes containers left empty unless the user
// had them.
void mcpDrop(JSON& doc, const std::vector<std::string>& container, const Config& cfg) {
  for (const char* key : {"harrowind", "harrowind-services"}) {
    std::vector<std::string> path = container;
    path.push_back(key);
    delKeeping(doc, path, cfg);
  }
}

// The container is copied into both callbacks, since each outlives this call.
ConfigFile mcpJSON(std::string path, std::vector<std::string> container, JSON extra,
                   std::string urlKey) {
  return jsonFile(
      std::move(path),
      [container, extra = std::move(extra), urlKey = std::move(urlKey)](
          JSON& doc, const Config& cfg, FileReport& report) {
        return mcpSet(doc, container, extra, urlKey, cfg, report);
      },
      [container](JSON& doc, const Config& cfg) -> base::Status {
        mcpDrop(doc, container, cfg);
        return {};
      });
}

// A model with neither an input nor an output price gets no cost object; otherwise input and
// output are both written, even one at zero, and cache prices only when positive. E.g. input 3,
// output 0, cacheRead 0: cost holds input 3 and output 0 only.
JSON withCost(JSON entry, const std::string& inputName, const std::string& outputName,
              const std::string& cacheReadName, const std::string& cacheWriteName,
              const Model& model) {
  const Cost& c = model.cost;
  if (!(c.input > 0 || c.output > 0)) return entry;
  JSON cost = JSON::object();
  cost.set(inputName, JSON::real(c.input));
  cost.set(outputName, JSON::real(c.output));
  if (c.cacheRead > 0) cost.set(cacheReadName, JSON::real(c.cacheRead));
  if (c.cacheWrite > 0) cost.set(cacheWriteName, JSON::real(c.cacheWrite));
  entry.set("cost", std::move(cost));
  return entry;
}

// Drops spare capacity in v and its direct children only; deeper levels keep theirs.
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

// E.g. apiBase "x//" gives "x/v1"; an empty apiBase gives "/v1".
std::string openAIBase(const Config& cfg) {
  std::string base = cfg.apiBase;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/v1";
}

// The first record with the place wins; the search is linear in the number of records.
const Prior* priorAt(const Config& cfg, std::string_view place) {
  for (const Prior& p : cfg.priors) {
    if (p.place == place) return &p;
  }
  return nullptr;
}

// Joins keys with dots; no keys give the empty name, used for the document root. A key holding a
// dot is not told apart: {"a.b"} and {"a","b"} name the same place.
std::string placeName(const std::vector<std::string>& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += ".";
    out += k;
  }
  return out;
}

// Null as soon as a step meets a non-object or a missing key; no keys give the document itself.
const JSON* valueAt(const JSON& doc, const std::vector<std::string>& keys) {
  const JSON* v = &doc;
  for (const std::string& k : keys) {
    v = v->isObject() ? v->find(k) : nullptr;
    if (v == nullptr) break;
  }
  return v;
}

namespace {

// Splits on newline only: a trailing newline gives a final empty line and empty text gives one
// empty line, so the result is never empty and front() on it is always valid.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  out.push_back(text.substr(start));
  return out;
}

// Lines from up to but not including to, joined with newlines and no trailing one; from equal to
// to gives the empty string.
std::string joinLines(const std::vector<std::string>& lines, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) {
    if (i > from) out += '\n';
    out += lines[i];
  }
  return out;
}

// Counts leading spaces only, so a tab is not indentation; a line of nothing but spaces counts as
// indented through its whole length.
size_t indentOf(std::string_view line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string_view::npos ? line.size() : n;
}

// True when line sets key (after its indentation) with sep ('=' or ':').
bool setsKey(std::string_view line, const std::string& key, char sep) {
  // Any carriage return rejects the line outright.
  if (line.find('\r') != std::string_view::npos) return false;
  size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) return false;
  std::string_view rest = line.substr(start);
  // A plain prefix match on the key's text, then optional spaces and sep: for key "a", "a = 1" and
  // "a: x" match, while "ab = 1" does not, because "b" is not sep.
  if (!rest.starts_with(key)) return false;
  rest.remove_prefix(key.size());
  size_t at = rest.find_first_not_of(' ');
  return at != std::string_view::npos && rest[at] == sep;
}

// The index after the key line at i and the lines of a multi-line string its
// value opens.
size_t topEnd(const TOMLDoc& doc, size_t i) {
  // stringLines is worked out again over the whole document at each call; the value's lines run on
  // while they stand inside a multi-line string.
  const TOMLStrings strings = stringLines(doc);
  size_t end = i + 1;
  while (end < doc.lines.size() && strings.inside[end]) ++end;
  return end;
}

// The recorded lines of a top-level TOML key, when they set key and hold
// nothing but its value: a damaged setup.json must never put anything else
// into the user's file.
std::optional<std::vector<std::string>> recordedTOML(const Config& cfg, const std::string& key) {
  // Rejects a missing or valueless record, a first line that does not set key, a string left open
  // at the end, and any later line outside the string or holding a carriage return.
  const Prior* p = priorAt(cfg, key);
  if (p == nullptr || !p->value) return std::nullopt;
  TOMLDoc rec;
  rec.lines = splitLines(*p->value);
  if (!setsKey(rec.lines.front(), key, '=')) return std::nullopt;
  const TOMLStrings strings = stringLines(rec);
  if (strings.openAtEnd) return std::nullopt;
  for (size_t i = 1; i < rec.lines.size(); ++i) {
    if (!strings.inside[i] || rec.lines[i].find('\r') != std::string::npos) return std::nullopt;
  }
  return rec.lines;
}

}  // namespace

// Records the value at keys as JSON text in member order, or no text when it is absent or fails to
// encode, together with where it stood among its siblings, under placeName(keys).
void noteUser(const JSON& doc, const std::vector<std::string>& keys, FileReport& report) {
  const JSON* v = valueAt(doc, keys);
  std::optional<std::string> text;
  Position position;
  if (v != nullptr) {
    auto encoded = encodeJSONInOrder(*v, HTMLChars::AsIs);
    if (encoded) text = std::move(*encoded);
  }
  if (v != nullptr && !keys.empty()) {
    // Where it stands among its siblings, for a removal to put it back
    // there should the install take it out.
    const JSON* holder = valueAt(doc, std::vector<std::string>(keys.begin(), keys.end() - 1));
    // holder is never null here: v was reached through it, so it is an object.
    const auto& members = holder->members;
    for (size_t i = 0; i < members.size(); ++i) {
      if (members[i].key != keys.back()) continue;
      // E.g. members a, b, c and keys ending in c record After b; keys ending in a record First.
      position = i == 0 ? Position{Position::At::First, ""}
                        : Position{Position::At::After, members[i - 1].key};
      break;
    }
  }
  report.replaced.push_back(
      Replacement{placeName(keys), std::move(text), std::move(position), keys});
}

// A container that already holds members is not recorded, so only an absent, null or empty one is,
// and a later restore puts back exactly that.
void noteContainer(const JSON& doc, const std::vector<std::string>& keys, FileReport& report) {
  const JSON* v = valueAt(doc, keys);
  if (v == nullptr || v->isNull() || (v->isObject() && v->members.empty())) {
    noteUser(doc, keys, report);
  }
}

// Deletes the member at keys, then walks up removing each container it left empty, stopping at the
// first one that still has members or that the records say the user had.
void delKeeping(JSON& doc, const std::vector<std::string>& keys, const Config& cfg) {
  if (keys.empty()) return;
  // chain[i] is the object at the first i keys.
  std::vector<JSON*> chain{&doc};
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    JSON* next = chain.back()->find(keys[i]);
    // A missing or non-object step means there is nothing to delete.
    if (next == nullptr || !next->isObject()) return;
    chain.push_back(next);
  }
  // When nothing was erased, the containers stay as they are even if empty.
  if (!chain.back()->erase(keys.back())) return;
  // i counts down to 1, so the document root, chain[0], is never removed. E.g. keys a.b.c: after c
  // goes, an empty a.b is erased from a unless the record for "a.b" has a value; then a is checked
  // the same way.
  for (size_t i = chain.size() - 1; i >= 1; --i) {
    if (!chain[i]->members.empty()) return;
    const Prior* p =
        priorAt(cfg, placeName(std::vector<std::string>(keys.begin(), keys.begin() + i)));
    // A recorded value means the user had this container, so it stays even when empty.
    if (p != nullptr && p->value) {
      // Emptied as the user wrote it, blanks and all.
      if (isLooseEmptyObject(*p->value)) chain[i]->text = *p->value;
      return;
    }
    chain[i - 1]->erase(keys[i - 1]);
  }
}

// Only a place recorded with no value, one the install found empty, is dropped, and only while it
// still equals ours; a value the user had before or has changed since is kept.
void dropAdded(JSON& doc, const std::vector<std::string>& keys, const JSON& ours,
               const Config& cfg) {
  const Prior* p = priorAt(cfg, placeName(keys));
  if (p == nullptr || p->value) return;
  const JSON* v = valueAt(doc, keys);
  if (v != nullptr && *v == ours) delKeeping(doc, keys, cfg);
}

namespace {

// Returns the index in holder (the object at parent) at which a member the
// install took out goes back: right after the member that preceded it in the
// user's file. When that one was taken out too and comes back later, the
// chain of records is followed back to a member that is there, so a run of
// neighbours comes back in order whatever order they are given back in.
// Without a record of the place (or when its anchor is gone) the member goes
// last.
size_t placeOf(const JSON& holder, const std::vector<std::string>& parent, const Prior& p,
               const Config& cfg) {
  const Position* pos = &p.position;
  // A damaged state file could hold a loop of records.
  for (size_t hops = 0; hops <= cfg.priors.size(); ++hops) {
    if (pos->at == Position::At::First) return 0;
    if (pos->at != Position::At::After) break;
    // E.g. the user had a, b, c and the install took out b and c. Giving c back first: its anchor
    // b is missing, b's record says After a, so c goes after a; b then also goes after a, landing
    // before c.
    for (size_t i = 0; i < holder.members.size(); ++i) {
      if (holder.members[i].key == pos->key) return i + 1;
    }
    std::vector<std::string> before = parent;
    before.push_back(pos->key);
    const Prior* prev = priorAt(cfg, placeName(before));
    // The anchor must itself be recorded with a value, a member the user had; otherwise the chain
    // ends and the member goes last.
    if (prev == nullptr || !prev->value) break;
    pos = &prev->position;
  }
  return holder.members.size();
}

}  // namespace

// E.g. the value "[1, 2] // note" decodes from {"v":[1, 2] // note and a newline, then "}"; text
// that closes the object early or adds members fails the single-member "v" check.
std::optional<JSON> recordedJSON(const Prior& p) {
  if (!p.value) return std::nullopt;
  // A document holds an object only, so the value is read as a member; the
  // line break ends a comment the text might end with.
  auto decoded = decodeJSON(Bytes{"{\"v\":" + *p.value + "\n}"});
  if (!decoded || decoded->doc.members.size() != 1 || decoded->doc.members[0].key != "v") {
    return std::nullopt;
  }
  return std::move(decoded->doc.members[0].value);
}

// Returns true when the recorded value is put back. With no record, a record of absence, an
// undecodable value or no object at the parent, keys are deleted through delKeeping instead and
// the result is false.
bool restoreOrDel(JSON& doc, const std::vector<std::string>& keys, const Config& cfg) {
  const Prior* p = priorAt(cfg, placeName(keys));
  if (p != nullptr && p->value) {
    std::optional<JSON> value = recordedJSON(*p);
    std::vector<std::string> parent(keys.begin(), keys.end() - 1);
    auto holder = obj(doc, parent);
    if (value && holder) {
      JSON& h = **holder;
      if (JSON* there = h.find(keys.back())) {
        // Set in place, so the value stands where the user had it.
        *there = std::move(*value);
      } else {
        const size_t at = placeOf(h, parent, *p, cfg);
        h.members.insert(h.members.begin() + static_cast<std::ptrdiff_t>(at),
                         JSONMember{keys.back(), std::move(*value)});
      }
      return true;
    }
  }
  delKeeping(doc, keys, cfg);
  return false;
}

// The recorded text is the key line plus the lines of any multi-line string it opens; an absent
// key is recorded with no value.
void noteTopLine(const TOMLDoc& doc, const std::string& key, FileReport& report) {
  long i = topLine(doc, key);
  if (i < 0) {
    report.replaced.push_back(Replacement{key, std::nullopt});
    return;
  }
  const size_t at = static_cast<size_t>(i);
  report.replaced.push_back(Replacement{key, joinLines(doc.lines, at, topEnd(doc, at))});
}

// Only a key present in the file is acted on: a usable record replaces its current lines in place,
// otherwise the key is deleted.
void restoreOrDelTop(TOMLDoc& doc, const std::string& key, const Config& cfg) {
  long i = topLine(doc, key);
  if (i < 0) return;
  if (auto lines = recordedTOML(cfg, key)) {
    const size_t at = static_cast<size_t>(i);
    // The current span is measured and erased before the recorded lines go in at the same index.
    doc.lines.erase(doc.lines.begin() + i, doc.lines.begin() + static_cast<long>(topEnd(doc, at)));
    doc.lines.insert(doc.lines.begin() + i, lines->begin(), lines->end());
    return;
  }
  delTop(doc, key);
}

// Records the key line through the end of its block, the lines from spot.line up to spot.end; an
// absent key gets no text.
void noteYAMLLine(const YAMLDoc& doc, const YAMLPath& path, FileReport& report) {
  YAMLSpot spot = doc.find(path);
  std::optional<std::string> text;
  if (spot.found) {
    text = joinLines(doc.lines, static_cast<size_t>(spot.line), static_cast<size_t>(spot.end));
  }
  report.replaced.push_back(Replacement{placeName(path), std::move(text)});
}

// Accepts the record only when its first line sets the path's last key with ':' and every later
// non-blank line is indented deeper than that line, with no carriage return anywhere. E.g. "k:"
// then "  x: 1" passes; a later line at the key's own indent fails.
std::optional<std::vector<std::string>> recordedYAMLBlock(const Config& cfg, const YAMLPath& path) {
  const Prior* p = priorAt(cfg, placeName(path));
  if (p == nullptr || !p->value || path.empty()) return std::nullopt;
  std::vector<std::string> lines = splitLines(*p->value);
  if (!setsKey(lines.front(), path.back(), ':')) return std::nullopt;
  const size_t indent = indentOf(lines.front());
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.find('\r') != std::string::npos) return std::nullopt;
    // Blank lines may have any indentation.
    if (line.find_first_not_of(' ') != std::string::npos && indentOf(line) <= indent) {
      return std::nullopt;
    }
  }
  return lines;
}

void restoreOrDelYAML(YAMLDoc& doc, const YAMLPath& path, const Config& cfg) {
  YAMLSpot spot = doc.find(path);
  if (!spot.found) return;
  if (auto lines = recordedYAMLBlock(cfg, path)) {
    doc.lines.erase(doc.lines.begin() + spot.line, doc.lines.begin() + spot.end);
    doc.lines.insert(doc.lines.begin() + spot.line, lines->begin(), lines->end());
    return;
  }
  doc.del(path, true);
}

namespace {

// True when the key line at spot opens nothing: no inline value but an empty
// one ("{}", "~", "null") and no lines below it.
bool holdsNoKey(const YAMLDoc& doc, const YAMLSpot& spot) {
  // Any line under the key line means it opens a block, so it holds something.
  if (spot.end != spot.line + 1) return false;
  const std::string v = doc.inlineValue(spot.line);
  return v.empty() || v == "{}" || v == "~" || v == "null";
}

}  // namespace

// As with noteContainer, only an absent or empty mapping is recorded.
void noteYAMLContainer(const YAMLDoc& doc, const YAMLPath& path, FileReport& report) {
  YAMLSpot spot = doc.find(path);
  if (!spot.found || holdsNoKey(doc, spot)) noteYAMLLine(doc, path, report);
}

// Deletes path, then, when its parent is left holding nothing, either puts the parent back as the
// user wrote it or deletes it; only that one level is pruned, unlike delKeeping.
void dropYAMLKeeping(YAMLDoc& doc, const YAMLPath& path, const Config& cfg) {
  if (!doc.find(path).found) return;
  doc.del(path, false);
  // A top-level key has no parent mapping to prune.
  if (path.size() < 2) return;
  const YAMLPath parent(path.begin(), path.end() - 1);
  YAMLSpot spot = doc.find(parent);
  if (!spot.found || !holdsNoKey(doc, spot)) return;
  if (auto lines = recordedYAMLBlock(cfg, parent)) {
    doc.lines.erase(doc.lines.begin() + spot.line, doc.lines.begin() + spot.end);
    doc.lines.insert(doc.lines.begin() + spot.line, lines->begin(), lines->end());
    return;
  }
  doc.del(parent, true);
}

// Returns the text at keys with a leading "Bearer " (seven bytes) taken off; fails on a read or
// decode error and when nothing is left. E.g. "Bearer abc" gives "abc", and "Bearer " alone fails.
base::Result<std::string> savedJSONKey(const std::string& path,
                                       const std::vector<std::string>& keys) {
  auto bytes = platform::CurrentEnv().readFile(path);
  if (!bytes) return base::Fail(bytes.error());
  auto decoded = decodeJSON(*bytes);
  if (!decoded) return base::Fail(decoded.error());
  std::string key = textAt(decoded->doc, keys);
  if (key.starts_with("Bearer ")) key.erase(0, 7);
  if (key.empty()) return base::Fail("no saved key");
  return key;
}

// ours must accept the document or the call fails with ErrNotOurs; the file is then read and
// decoded a second time by savedJSONKey.
base::Result<std::string> savedSlotKey(const std::string& path,
                                       const std::vector<std::string>& keys,
                                       bool (*ours)(const JSON& doc)) {
  auto bytes = platform::CurrentEnv().readFile(path);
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
