// Reading and merging setup.json. Reading is lenient the way people expect of a
// small settings file (member names in any case, unknown members ignored);
// writing goes through WriteJSON so the file keeps its member order.
#include "setup/state.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/env.h"
#include "setup/config.h"
#include "setup/detect.h"
#include "setup/schedule.h"
#include "targets/json.h"
#include "targets/target.h"

namespace setup {

namespace {

std::string foldCase(std::string_view s) {
  utf8proc_uint8_t* out = nullptr;
  auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                        static_cast<utf8proc_ssize_t>(s.size()), &out,
                        static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD | UTF8PROC_STABLE));
  if (n < 0) return std::string(s);
  std::string folded(reinterpret_cast<char*>(out), static_cast<size_t>(n));
  std::free(out);
  return folded;
}

// True when a member named key stands for the field: the exact name, or the
// same name in another case.
bool names(std::string_view key, std::string_view field) {
  return key == field || foldCase(key) == foldCase(field);
}

const char* typeName(const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType:
      return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
      return "a boolean";
    case rapidjson::kObjectType:
      return "an object";
    case rapidjson::kArrayType:
      return "an array";
    case rapidjson::kStringType:
      return "a string";
    case rapidjson::kNumberType:
      return "a number";
  }
  return "a value";
}

base::Error typeError(const std::string& where, const rapidjson::Value& v, const char* want) {
  return base::New(where + " is " + typeName(v) + ", not " + want);
}

// A null leaves the field as it was.
base::Status readBool(const rapidjson::Value& v, const std::string& where, bool& out) {
  if (v.IsNull()) return {};
  if (!v.IsBool()) return base::Fail(typeError(where, v, "a boolean"));
  out = v.GetBool();
  return {};
}

// Walks a map of records by file and place, {"<file>": {"<place>": <v>}},
// giving each record's file, place and value to read, whose error stops the
// walk. A file mapped to null has none.
base::Status forEachPlace(
    const rapidjson::Value& v, const std::string& where,
    const std::function<base::Status(targets::Prior& prior, const rapidjson::Value& value,
                                     const std::string& at)>& read,
    std::vector<targets::Prior>& out) {
  if (v.IsNull()) return {};
  if (!v.IsObject()) return base::Fail(typeError(where, v, "an object"));
  for (const auto& f : v.GetObject()) {
    std::string path(f.name.GetString(), f.name.GetStringLength());
    if (f.value.IsNull()) continue;
    if (!f.value.IsObject()) return base::Fail(typeError(where + "." + path, f.value, "an object"));
    for (const auto& p : f.value.GetObject()) {
      targets::Prior prior{path, std::string(p.name.GetString(), p.name.GetStringLength()), {}};
      const std::string at = where + "." + path + "." + prior.place;
      if (auto st = read(prior, p.value, at); !st) return st;
      out.push_back(std::move(prior));
    }
  }
  return {};
}

std::string text(const rapidjson::Value& v) { return {v.GetString(), v.GetStringLength()}; }

// The readers of one record's value in each map of records by file and
// place (forEachPlace):
// "replaced" and "pending": "<value>" or null.
base::Status readValue(targets::Prior& prior, const rapidjson::Value& value,
                       const std::string& at) {
  if (value.IsString()) {
    prior.value = text(value);
  } else if (!value.IsNull()) {
    return base::Fail(typeError(at, value, "a string"));
  }
  return {};
}

// "replaced_after" and "pending_after": "<key of the member before it>", or
// null when it was first, for the places whose position in their object is
// known. A place missing here (a file written by an older version) has an
// unknown one.
base::Status readPosition(targets::Prior& prior, const rapidjson::Value& value,
                          const std::string& at) {
  if (value.IsString()) {
    prior.position = {targets::Position::At::After, text(value)};
  } else if (value.IsNull()) {
    prior.position = {targets::Position::At::First, ""};
  } else {
    return base::Fail(typeError(at, value, "a string"));
  }
  return {};
}

// "replaced_comments" and "pending_comments": the comments on the member's
// line after it, for the members that had any.
base::Status readComment(targets::Prior& prior, const rapidjson::Value& value,
                         const std::string& at) {
  if (!value.IsString()) return base::Fail(typeError(at, value, "a string"));
  prior.position.comment = text(value);
  return {};
}

// "replaced_as_written" and "pending_as_written": true for the values
// recorded as the file wrote them; the others hold the value as the program
// writes it.
base::Status readAsWritten(targets::Prior& prior, const rapidjson::Value& value,
                           const std::string& at) {
  if (!value.IsBool()) return base::Fail(typeError(at, value, "a boolean"));
  if (value.GetBool()) prior.recorded = targets::Recorded::AsWritten;
  return {};
}

// What the maps beside a list of records say of them.
struct Beside {
  std::vector<targets::Prior> at, comments, asWritten;
};

// Gives the records in priors what the maps beside them say of their places.
void placePriors(std::vector<targets::Prior>& priors, const Beside& beside) {
  for (targets::Prior& p : priors) {
    const auto same = [&](const targets::Prior& b) {
      return p.path == b.path && p.place == b.place;
    };
    for (const targets::Prior& b : beside.at) {
      if (!same(b)) continue;
      p.position.at = b.position.at;
      p.position.key = b.position.key;
    }
    for (const targets::Prior& b : beside.comments)
      if (same(b)) p.position.comment = b.position.comment;
    for (const targets::Prior& b : beside.asWritten)
      if (same(b)) p.recorded = b.recorded;
  }
}

// "locations": {"<variable>": "<value>"}.
base::Status readLocations(const rapidjson::Value& v, const std::string& where,
                           std::optional<std::vector<std::pair<std::string, std::string>>>& out) {
  if (v.IsNull()) return {};
  if (!v.IsObject()) return base::Fail(typeError(where, v, "an object"));
  out.emplace();
  for (const auto& m : v.GetObject()) {
    std::string name(m.name.GetString(), m.name.GetStringLength());
    if (!m.value.IsString()) return base::Fail(typeError(where + "." + name, m.value, "a string"));
    out->emplace_back(std::move(name), std::string(m.value.GetString(), m.value.GetStringLength()));
  }
  return {};
}

base::Status readEntry(const rapidjson::Value& v, const std::string& where, ToolState& out) {
  if (v.IsNull()) return {};
  if (!v.IsObject()) return base::Fail(typeError(where, v, "an object"));
  Beside replacedBeside, pendingBeside;
  for (const auto& m : v.GetObject()) {
    std::string_view key(m.name.GetString(), m.name.GetStringLength());
    const std::string at = where + "." + std::string(key);
    base::Status s;
    if (names(key, "api_base")) {
      if (m.value.IsString()) {
        out.apiBase.assign(m.value.GetString(), m.value.GetStringLength());
      } else if (!m.value.IsNull()) {
        s = base::Fail(typeError(at, m.value, "a string"));
      }
    } else if (names(key, "add_models")) {
      s = readBool(m.value, at, out.addModels);
    } else if (names(key, "add_web")) {
      s = readBool(m.value, at, out.addWeb);
    } else if (names(key, "auto_update")) {
      s = readBool(m.value, at, out.autoUpdate);
    } else if (names(key, "replaced")) {
      s = forEachPlace(m.value, at, readValue, out.replaced);
    } else if (names(key, "locations")) {
      s = readLocations(m.value, at, out.locations);
    } else if (names(key, "pending")) {
      s = forEachPlace(m.value, at, readValue, out.pending);
    } else if (names(key, "replaced_after")) {
      s = forEachPlace(m.value, at, readPosition, replacedBeside.at);
    } else if (names(key, "pending_after")) {
      s = forEachPlace(m.value, at, readPosition, pendingBeside.at);
    } else if (names(key, "replaced_comments")) {
      s = forEachPlace(m.value, at, readComment, replacedBeside.comments);
    } else if (names(key, "pending_comments")) {
      s = forEachPlace(m.value, at, readComment, pendingBeside.comments);
    } else if (names(key, "replaced_as_written")) {
      s = forEachPlace(m.value, at, readAsWritten, replacedBeside.asWritten);
    } else if (names(key, "pending_as_written")) {
      s = forEachPlace(m.value, at, readAsWritten, pendingBeside.asWritten);
    }
    if (!s) return s;
  }
  placePriors(out.replaced, replacedBeside);
  placePriors(out.pending, pendingBeside);
  return {};
}

base::Result<SetupState> decodeState(const std::string& text) {
  rapidjson::Document doc;
  doc.Parse(text.data(), text.size());
  if (doc.HasParseError()) {
    std::string reason = rapidjson::GetParseError_En(doc.GetParseError());
    if (!reason.empty() && reason.back() == '.') reason.pop_back();
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return base::Fail(reason + " (at byte " + std::to_string(doc.GetErrorOffset()) + ")");
  }
  SetupState state;
  if (doc.IsNull()) return state;
  if (!doc.IsObject()) return base::Fail(typeError("the document", doc, "an object"));
  for (const auto& m : doc.GetObject()) {
    std::string_view key(m.name.GetString(), m.name.GetStringLength());
    if (!names(key, "tools") || m.value.IsNull()) continue;
    if (!m.value.IsObject()) return base::Fail(typeError("tools", m.value, "an object"));
    for (const auto& t : m.value.GetObject()) {
      std::string id(t.name.GetString(), t.name.GetStringLength());
      ToolState entry;
      if (auto s = readEntry(t.value, "tools." + id, entry); !s) return base::Fail(s.error());
      state[id] = entry;
    }
  }
  return state;
}

// {"<file>": {"<place>": v}} for the priors for which value gives a v;
// nullopt when none does.
std::optional<targets::JSON> encodePlaces(
    const std::vector<targets::Prior>& priors,
    const std::function<std::optional<targets::JSON>(const targets::Prior&)>& value) {
  targets::JSON out = targets::JSON::object();
  for (const targets::Prior& p : priors) {
    std::optional<targets::JSON> v = value(p);
    if (!v) continue;
    targets::JSON* file = out.find(p.path);
    if (file == nullptr) file = &out.set(p.path, targets::JSON::object());
    file->set(p.place, std::move(*v));
  }
  if (out.members.empty()) return std::nullopt;
  return out;
}

// The lists of a tool's entry under their names: the values (null for a
// place that held none), the keys before them where known, the comments on
// their lines where there were any, and which values are as the file wrote
// them.
void encodePriors(targets::JSON& entry, const std::vector<targets::Prior>& priors,
                  const std::string& name) {
  using targets::JSON;
  using targets::Position;
  if (auto v = encodePlaces(priors, [](const targets::Prior& p) {
        return std::optional(p.value ? JSON::str(*p.value) : JSON::null());
      })) {
    entry.set(name, std::move(*v));
  }
  if (auto v = encodePlaces(priors, [](const targets::Prior& p) -> std::optional<JSON> {
        if (p.position.at == Position::At::Unknown) return std::nullopt;
        return p.position.at == Position::At::After ? JSON::str(p.position.key) : JSON::null();
      })) {
    entry.set(name + "_after", std::move(*v));
  }
  if (auto v = encodePlaces(priors, [](const targets::Prior& p) -> std::optional<JSON> {
        if (p.position.comment.empty()) return std::nullopt;
        return JSON::str(p.position.comment);
      })) {
    entry.set(name + "_comments", std::move(*v));
  }
  if (auto v = encodePlaces(priors, [](const targets::Prior& p) -> std::optional<JSON> {
        if (p.recorded != targets::Recorded::AsWritten) return std::nullopt;
        return JSON::flag(true);
      })) {
    entry.set(name + "_as_written", std::move(*v));
  }
}

// Adds newer to into; a newer value of a place replaces the older one there.
void mergePriors(std::vector<targets::Prior>& into, const std::vector<targets::Prior>& newer) {
  for (const targets::Prior& p : newer) {
    auto same = std::find_if(into.begin(), into.end(), [&](const targets::Prior& r) {
      return platform::PathKey(r.path) == platform::PathKey(p.path) && r.place == p.place;
    });
    if (same != into.end()) {
      *same = p;
    } else {
      into.push_back(p);
    }
  }
}

targets::JSON encodeState(const SetupState& state) {
  targets::JSON tools = targets::JSON::object();
  for (const auto& [id, entry] : state) {
    targets::JSON e = targets::JSON::object({
        {"api_base", targets::JSON::str(entry.apiBase)},
        {"add_models", targets::JSON::flag(entry.addModels)},
        {"add_web", targets::JSON::flag(entry.addWeb)},
    });
    if (entry.autoUpdate) e.set("auto_update", targets::JSON::flag(true));
    if (entry.locations) {
      targets::JSON locations = targets::JSON::object();
      for (const auto& [name, value] : *entry.locations) {
        locations.set(name, targets::JSON::str(value));
      }
      e.set("locations", std::move(locations));
    }
    encodePriors(e, entry.replaced, "replaced");
    encodePriors(e, entry.pending, "pending");
    tools.set(id, std::move(e));
  }
  return targets::JSON::object({{"tools", std::move(tools)}});
}

}  // namespace

base::Result<std::string> statePath() {
  if (auto dir = copysStateDir()) return platform::JoinPath({*dir, "setup.json"});
  std::string dir = platform::ConfigDir();
  if (dir.empty() || !platform::IsAbsPath(dir)) {
    return base::Fail("could not find the user config directory");
  }
  return platform::JoinPath({dir, "harrowind", "setup.json"});
}

base::Result<SetupState> readState(const std::string& path) {
  auto file = targets::readOptional(path);
  if (!file) return base::Fail(file.error());
  if (!file->exists) return SetupState{};
  auto state = decodeState(file->data);
  if (!state) return base::Fail(base::Wrap("invalid setup state at " + path, state.error()));
  return state;
}

bool mergeOutcomes(SetupState& state, const std::vector<ToolOutcome>& outcomes,
                   const targets::Config& cfg, targets::Mode mode) {
  bool changed = false;
  for (const ToolOutcome& o : outcomes) {
    if (o.err) continue;
    changed = true;
    if (mode == targets::Mode::Remove) {
      state.erase(o.tool.row.id);
      continue;
    }
    targets::Config d = configFor(o.tool, cfg);
    // The user's values recorded by earlier installs stay until a later
    // install replaced something at the same place again; those of installs
    // that never finished are as recorded before their writes.
    std::vector<targets::Prior> replaced;
    if (auto old = state.find(o.tool.row.id); old != state.end()) {
      replaced = old->second.replaced;
      mergePriors(replaced, old->second.pending);
    }
    mergePriors(replaced, o.result.replaced);
    ToolState entry{d.apiBase,           d.addModels, d.addWeb, d.addModels && d.autoUpdate,
                    std::move(replaced), std::nullopt};
    // The daily task runs with next to no environment: it needs to know
    // where this install found the tool's files.
    if (entry.autoUpdate) entry.locations = locationEnvironment();
    state[o.tool.row.id] = std::move(entry);
  }
  return changed;
}

bool wantsSchedule(const SetupState& state) {
  for (const auto& [id, entry] : state) {
    if (entry.addModels && entry.autoUpdate && !selfDiscovering(id)) return true;
  }
  return false;
}

base::Status writeState(const std::string& path, const SetupState& state) {
  return targets::WriteJSON(path, encodeState(state));
}

base::Status saveState(const std::string& path, const std::vector<ToolOutcome>& outcomes,
                       const targets::Config& cfg, targets::Mode mode) {
  auto state = readState(path);
  if (!state) return base::Fail(state.error());
  if (!mergeOutcomes(*state, outcomes, cfg, mode)) return {};
  return targets::WriteJSON(path, encodeState(*state));
}

base::Status recordPending(const std::string& path, const std::string& toolID,
                           const std::vector<targets::Prior>& values) {
  return recordPendingAll(path, {{toolID, values}}).front();
}

std::vector<base::Status> recordPendingAll(
    const std::string& path,
    const std::vector<std::pair<std::string, std::vector<targets::Prior>>>& values) {
  std::vector<base::Status> out(values.size());
  auto state = readState(path);
  if (!state) {
    for (base::Status& s : out) s = base::Fail(state.error());
    return out;
  }
  bool any = false;
  for (const auto& [id, priors] : values) {
    if (priors.empty()) continue;
    mergePriors((*state)[id].pending, priors);
    any = true;
  }
  if (!any) return out;
  if (auto s = targets::WriteJSON(path, encodeState(*state)); !s) {
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i].second.empty()) out[i] = base::Fail(s.error());
    }
  }
  return out;
}

base::Result<std::vector<targets::Prior>> savedPriors(const std::string& toolID) {
  auto path = statePath();
  if (!path) return base::Fail(path.error());
  auto state = readState(*path);
  if (!state) return base::Fail(state.error());
  auto it = state->find(toolID);
  if (it == state->end()) return std::vector<targets::Prior>{};
  std::vector<targets::Prior> all = it->second.replaced;
  mergePriors(all, it->second.pending);
  return all;
}

base::Status saveSetup(const std::vector<ToolOutcome>& outcomes, const targets::Config& cfg,
                       targets::Mode mode) {
  auto path = statePath();
  if (!path) return base::Fail(path.error());
  if (auto s = saveState(*path, outcomes, cfg, mode); !s) return s;
  auto state = readState(*path);
  if (!state) return base::Fail(state.error());
  const std::string stateDir = platform::DirName(*path);
  if (wantsSchedule(*state)) return addSchedule(stateDir);
  return removeSchedule(stateDir);
}

}  // namespace setup
