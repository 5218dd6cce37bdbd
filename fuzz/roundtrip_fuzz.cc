// Fuzzes the editors' promise that an install and its removal give a file
// back byte for byte: a provider-like entry and a scalar added under top-level
// keys and a user value replaced, then the entry and scalar taken out and the
// value put back. For JSON also a user's member taken out and put back,
// which must come back to its place. The first byte picks the format (JSON, TOML, YAML); the
// rest is the file. Files whose layout the editors rewrite by design are left
// out, each for its stated reason.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "formats/json.h"
#include "formats/toml.h"
#include "formats/yaml.h"

namespace {

using formats::Bytes;
using formats::JSON;

// Returns true iff the text mixes CR LF and bare LF line breaks, or holds a
// bare CR: the line editors write every line with the one break a file uses.
bool mixedBreaks(const std::string& s) {
  for (size_t i = s.find('\r'); i != std::string::npos; i = s.find('\r', i + 1)) {
    if (i + 1 == s.size() || s[i + 1] != '\n') return true;
  }
  bool crlf = false, lf = false;
  for (size_t i = s.find('\n'); i != std::string::npos; i = s.find('\n', i + 1)) {
    (i > 0 && s[i - 1] == '\r' ? crlf : lf) = true;
  }
  return crlf && lf;
}

// Returns true iff the text ends in spaces or tabs after its last line break,
// a last line that holds nothing and is not kept.
bool blanksAfterLastBreak(const std::string& s) {
  const size_t last = s.find_last_not_of(" \t\f\v");
  return last != s.size() - 1 && last != std::string::npos && s[last] == '\n';
}

// Returns true iff the text holds a control character other than tab and the
// line breaks, which neither TOML nor YAML allows in a file.
bool controls(const std::string& s) {
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t' && c != '\r' && c != '\n') || u == 0x7F) return true;
  }
  return false;
}

// Returns true iff the line editors would read the text as an empty file,
// which an edit and its inverse leave empty.
bool blankOnly(const std::string& s) {
  std::string_view t = s;
  if (t.starts_with("\xEF\xBB\xBF")) t.remove_prefix(3);
  return t.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

// The top-level keys of a document in their order.
std::vector<std::string> keysOf(const JSON& doc) {
  std::vector<std::string> out;
  for (const formats::JSONMember& m : doc.members) out.push_back(m.key);
  return out;
}

// Returns the comments of a JSON file that reads, sorted: a member put back
// first may come back after comments that stood below it.
std::vector<std::string> commentsOf(std::string_view text) {
  std::vector<std::string> out;
  for (size_t p = 0; p < text.size(); ++p) {
    if (text[p] == '"') {
      for (++p; p < text.size() && text[p] != '"'; p += text[p] == '\\' ? 2 : 1) {
      }
    } else if (text.substr(p).starts_with("/*")) {
      const size_t e = text.find("*/", p + 2) + 2;
      out.emplace_back(text.substr(p, e - p));
      p = e - 1;
    } else if (text.substr(p).starts_with("//")) {
      const size_t e = std::min(text.find_first_of("\r\n", p), text.size());
      out.emplace_back(text.substr(p, e - p));
      p = e;
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// An install that takes out a user's member and a removal that puts it back
// after the member that preceded it (first when none did), with the comment
// the install found on its line: the file reads back as it was, in its key
// order, with every comment it had.
void deleted(const std::string& input, const JSON& doc) {
  for (size_t i = 0; i < doc.members.size(); ++i) {
    const std::string key = doc.members[i].key;
    // No key before the first member; an empty key is a key like any other.
    const std::optional<std::string> before =
        i == 0 ? std::nullopt : std::optional<std::string>(doc.members[i - 1].key);
    // The install keeps the member as the file wrote it, and the comment on
    // its line goes with it.
    formats::JSONStyle taking;
    taking.commentGoes.insert(key);
    auto installed = formats::editJSON(
        Bytes(input),
        [&](JSON& d) -> base::Status {
          d.erase(key);
          d.set("hwModel", JSON::str("gw/model"));
          return {};
        },
        taking);
    FUZZ_CHECK(installed.has_value() && installed->has_value(), "the install edits the file");
    formats::JSONStyle style;
    if (auto text = formats::memberTexts(Bytes(input), {{key}})[0]) style.written[key] = *text;
    auto removed = formats::editJSON(
        *installed,
        [&](JSON& d) -> base::Status {
          d.erase("hwModel");
          size_t at = 0;
          while (before && at < d.members.size() && d.members[at++].key != *before) {
          }
          d.members.insert(d.members.begin() + static_cast<long>(at), doc.members[i]);
          return {};
        },
        style);
    FUZZ_CHECK(removed.has_value() && removed->has_value(), "the removal edits the file");
    auto back = formats::decodeJSON(*removed);
    FUZZ_CHECK(back.has_value() && back->doc == doc, "the removal gives back the document");
    FUZZ_CHECK(keysOf(back->doc) == keysOf(doc), "a member put back stands where it stood");
    FUZZ_CHECK(commentsOf(**removed) == commentsOf(input), "no comment is lost");
    // A few members are enough to find what goes wrong with any of them.
    if (i == 3) break;
  }
}

void json(const std::string& input) {
  if (!fuzzsupport::isUTF8(input)) return;
  auto read = formats::decodeJSON(Bytes(input));
  if (!read || !read->found) return;
  if (const JSON* servers = read->doc.find("mcpServers")) {
    if (!servers->isObject() || servers->find("hw") != nullptr) return;
  }
  if (read->doc.find("hwModel") != nullptr) return;
  // The value replaced: the first top-level member's but the servers', put
  // back as the file wrote it.
  std::string replaced;
  for (const formats::JSONMember& m : read->doc.members) {
    if (m.key != "mcpServers") {
      replaced = m.key;
      break;
    }
  }
  formats::JSONStyle giving;
  if (!replaced.empty()) {
    if (auto text = formats::memberTexts(Bytes(input), {{replaced}})[0])
      giving.written[replaced] = *text;
  }
  bool created = false;
  std::optional<JSON> old;
  // The text of an empty object written with blanks or comments inside, which
  // the install records and the removal writes again once it empties it.
  std::string rootText, serversText;
  auto installed = formats::editJSON(Bytes(input), [&](JSON& d) -> base::Status {
    created = d.find("mcpServers") == nullptr;
    if (d.members.empty()) rootText = d.text;
    if (!created && d.find("mcpServers")->members.empty()) serversText = d.find("mcpServers")->text;
    auto servers = formats::obj(d, {"mcpServers"});
    if (!servers) return base::Fail(servers.error());
    (*servers)->set(
        "hw", JSON::object({{"url", JSON::str("https://gw.example/v1/mcp")},
                            {"headers", JSON::object({{"Authorization", JSON::str("Bearer k")}})},
                            {"models", JSON::array({JSON::str("a"), JSON::integer(2)})}}));
    d.set("hwModel", JSON::str("gw/model"));
    if (!replaced.empty()) {
      old = *d.find(replaced);
      d.set(replaced, JSON::str("replaced"));
    }
    return {};
  });
  FUZZ_CHECK(installed.has_value() && installed->has_value(), "the install edits the file");
  auto removed = formats::editJSON(
      *installed,
      [&](JSON& d) -> base::Status {
        if (created) {
          d.erase("mcpServers");
        } else {
          JSON& servers = *d.find("mcpServers");
          servers.erase("hw");
          if (servers.members.empty()) servers.text = serversText;
        }
        d.erase("hwModel");
        if (old) d.set(replaced, *old);
        if (d.members.empty()) d.text = rootText;
        return {};
      },
      giving);
  FUZZ_CHECK(removed.has_value() && removed->has_value(), "the removal edits the file");
  FUZZ_CHECK(**removed == input, "install then removal gives back the JSON file");
  deleted(input, read->doc);
}

bool tomlOurs(const std::vector<std::string>& n) {
  return n.size() == 2 && (n[0] == "model_providers" || n[0] == "mcp_servers") && n[1] == "hw";
}

std::vector<std::string> tomlKeyLines(const formats::TOMLDoc& d, std::string_view key) {
  const long at = formats::topLine(d, key);
  if (at < 0) return {};
  const formats::TOMLStrings strings = formats::stringLines(d);
  size_t end = static_cast<size_t>(at) + 1;
  while (end < d.lines.size() && strings.inside[end]) ++end;
  return {d.lines.begin() + at, d.lines.begin() + static_cast<long>(end)};
}

void tomlRestore(formats::TOMLDoc& d, std::string_view key, const std::vector<std::string>& old) {
  if (old.empty()) {
    formats::delTop(d, key);
    return;
  }
  const long at = formats::topLine(d, key);
  d.lines.erase(d.lines.begin() + at,
                d.lines.begin() + static_cast<long>(tomlKeyLines(d, key).size()) + at);
  d.lines.insert(d.lines.begin() + at, old.begin(), old.end());
}

void toml(const std::string& input) {
  if (mixedBreaks(input) || blanksAfterLastBreak(input) || blankOnly(input) || controls(input) ||
      !fuzzsupport::isUTF8(input)) {
    return;
  }
  const formats::TOMLDoc doc = formats::parseTOML(input);
  // An unclosed multi-line string is no TOML; where its lines end is a guess.
  if (formats::stringLines(doc).openAtEnd) return;
  for (size_t h : formats::headers(doc))
    if (tomlOurs(formats::headerName(doc.lines[h]))) return;
  // Blank lines before a first table with nothing above them: the one the
  // removal takes for the separator it put there.
  const size_t start = input.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  const size_t first = input.find_first_not_of(" \t\r\n\f\v", start);
  if (first != start && first != std::string::npos && input[first] == '[') return;
  std::vector<std::string> oldModel, oldProvider;
  auto installed = formats::editTOML(Bytes(input), [&](formats::TOMLDoc& d) -> base::Status {
    oldModel = tomlKeyLines(d, "model");
    oldProvider = tomlKeyLines(d, "model_provider");
    formats::replaceTables(
        d, tomlOurs,
        {"[model_providers.hw]", "name = \"hw\"", "note = \"\"\"", "two", "lines\"\"\""});
    formats::setTop(d, "model", formats::tomlString("gw/model"));
    formats::setTop(d, "model_provider", formats::tomlString("hw"));
    formats::appendBlock(d, {"[mcp_servers.hw]", "url = \"https://gw.example/v1/mcp\""});
    return {};
  });
  FUZZ_CHECK(installed.has_value() && installed->has_value(), "the install edits the file");
  auto removed = formats::editTOML(*installed, [&](formats::TOMLDoc& d) -> base::Status {
    tomlRestore(d, "model_provider", oldProvider);
    tomlRestore(d, "model", oldModel);
    formats::dropTables(d, tomlOurs);
    return {};
  });
  FUZZ_CHECK(removed.has_value(), "the removal edits the file");
  FUZZ_CHECK(fuzzsupport::after(*removed, **installed) == input,
             "install then removal gives back the TOML file");
}

void yaml(const std::string& input) {
  if (mixedBreaks(input) || blanksAfterLastBreak(input) || blankOnly(input) || controls(input) ||
      !fuzzsupport::isUTF8(input)) {
    return;
  }
  auto doc = formats::parseYAML(input);
  if (!doc) return;
  const formats::YAMLPath model = {"model", "default"}, server = {"mcp_servers", "hw"};
  if (doc->find(server).found) return;
  std::vector<std::string> old, oldServers;
  bool hadServers = false;
  auto installed = formats::editYAML(Bytes(input), [&](formats::YAMLDoc& d) -> base::Status {
    const formats::YAMLSpot at = d.find(model);
    if (at.found) {
      old.assign(d.lines.begin() + at.line, d.lines.begin() + at.end);
      if (auto st = d.set(model, "gw/model"); !st) return st;
    }
    // A container written on its line alone ("mcp_servers: ~") is kept as
    // written, to be put back once it holds nothing again.
    const formats::YAMLSpot servers = d.find({"mcp_servers"});
    hadServers = servers.found;
    if (servers.found && servers.end == servers.line + 1) oldServers = {d.lines[servers.line]};
    return d.set(server, "", {"url: https://gw.example/v1/mcp", "note: >-", "  two", "  lines"});
  });
  // A key on the way that holds a value, not a block, is refused.
  if (!installed) return;
  FUZZ_CHECK(installed->has_value(), "the install edits the file");
  auto removed = formats::editYAML(*installed, [&](formats::YAMLDoc& d) -> base::Status {
    d.del(server, !hadServers);
    if (const formats::YAMLSpot servers = d.find({"mcp_servers"});
        !oldServers.empty() && servers.found && servers.end == servers.line + 1) {
      d.lines[servers.line] = oldServers[0];
    }
    if (!old.empty()) {
      const formats::YAMLSpot at = d.find(model);
      d.lines.erase(d.lines.begin() + at.line, d.lines.begin() + at.end);
      d.lines.insert(d.lines.begin() + at.line, old.begin(), old.end());
    }
    return {};
  });
  FUZZ_CHECK(removed.has_value(), "the removal edits the file");
  FUZZ_CHECK(fuzzsupport::after(*removed, **installed) == input,
             "install then removal gives back the YAML file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      json(input);
      break;
    case 1:
      toml(input);
      break;
    default:
      yaml(input);
      break;
  }
  return 0;
}
