// Fuzzes the TOML line editor with the edits a tool's config file gets (a
// provider table, two server tables, the active model and provider): the
// output reads back to the same bytes, a second apply changes nothing, and
// removal leaves no table of ours while keeping every table and top-level
// line of the user's.
#include <re2/re2.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "formats/toml.h"

namespace {

std::string joined(const std::vector<std::string>& name) {
  std::string out;
  for (const std::string& p : name) out += p + ".";
  return out;
}

bool ours(const std::vector<std::string>& name) {
  return name.size() >= 2 && ((name[0] == "model_providers" && name[1] == "harrowind") ||
                              (name[0] == "mcp_servers" &&
                               (name[1] == "harrowind" || name[1] == "harrowind-services")));
}

// Counts the non-blank lines of tables that are not ours, the top-level
// section included, keyed by table name and line.
std::map<std::string, int> userLines(const formats::TOMLDoc& doc, bool skipModelLines) {
  std::map<std::string, int> out;
  std::vector<size_t> hs = formats::headers(doc);
  long provider = skipModelLines ? formats::topLine(doc, "model_provider") : -1;
  long model = skipModelLines ? formats::topLine(doc, "model") : -1;
  const std::vector<bool> inside = formats::stringLines(doc).inside;
  std::vector<std::string> name;
  size_t next = 0;
  bool replaced = false;  // in the lines of the active model or provider key
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (next < hs.size() && hs[next] == i) {
      name = formats::headerName(doc.lines[i]);
      ++next;
    }
    if (ours(name)) continue;
    if (!inside[i]) replaced = false;
    if (static_cast<long>(i) == provider || static_cast<long>(i) == model) replaced = true;
    if (replaced) continue;
    if (doc.lines[i].find_first_not_of(" \t") == std::string::npos) continue;
    ++out[joined(name) + "\n" + doc.lines[i]];
  }
  return out;
}

// Returns true iff some non-blank line occurs twice: a key written twice is
// ambiguous, and the editors only ever look at the first.
bool repeatsALine(const std::string& input) {
  std::set<std::string> seen;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string::npos && !seen.insert(line).second) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Returns true iff a table is opened twice or a key is set twice in one table:
// TOML refuses such a file, so the editor owes it nothing.
bool repeatsAKey(const std::string& input) {
  const formats::TOMLDoc doc = formats::parseTOML(input);
  std::vector<size_t> hs = formats::headers(doc);
  std::set<std::string> tables, keys;
  std::string table;
  size_t next = 0;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    if (next < hs.size() && hs[next] == i) {
      ++next;
      const std::string& line = doc.lines[i];
      table = joined(formats::headerName(line));
      size_t open = line.find_first_not_of(" \t");
      bool arrayTable = open != std::string::npos && line.compare(open, 2, "[[") == 0;
      if (arrayTable) table += "[" + std::to_string(i) + "]";
      if (!arrayTable && !tables.insert(table).second) return true;
      continue;
    }
    std::string key;
    if (RE2::FullMatch(doc.lines[i], formats::tomlKeyPattern(), &key) &&
        !keys.insert(table + "\n" + key).second) {
      return true;
    }
  }
  return false;
}

formats::TOMLPredicate tablesUnder(std::string a, std::string b) {
  return [a = std::move(a), b = std::move(b)](const std::vector<std::string>& name) {
    return name.size() >= 2 && name[0] == a && name[1] == b;
  };
}

base::Status applyTo(formats::TOMLDoc& doc) {
  using formats::tomlString;
  formats::replaceTables(
      doc, tablesUnder("model_providers", "harrowind"),
      {"[model_providers.harrowind]", "name = " + tomlString("Harrowind"),
       "base_url = " + tomlString("https://api.harrowind.com/v1"),
       "http_headers = " + formats::tomlInline({{"Authorization", "Bearer k"}})});
  formats::setTop(doc, "model", tomlString("gpt-6.2-sol"));
  formats::setTop(doc, "model_provider", tomlString("harrowind"));
  for (const char* key : {"harrowind", "harrowind-services"}) {
    formats::replaceTables(doc, tablesUnder("mcp_servers", key),
                           {std::string("[mcp_servers.") + key + "]",
                            "url = " + tomlString("https://api.harrowind.com/v1/mcp")});
  }
  return {};
}

base::Status dropFrom(formats::TOMLDoc& doc) {
  if (formats::topString(doc, "model_provider") == "harrowind") {
    formats::delTop(doc, "model_provider");
    formats::delTop(doc, "model");
  }
  formats::dropTables(doc, [](const std::vector<std::string>& name) { return ours(name); });
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  if (repeatsALine(input)) return 0;
  if (repeatsAKey(input)) return 0;
  // A byte-order mark belongs only at the very start.
  if (input.find("\xEF\xBB\xBF", 1) != std::string::npos) return 0;
  // TOML is UTF-8, and a carriage return stands only before a line feed.
  if (!fuzzsupport::isUTF8(input)) return 0;
  for (size_t at = input.find('\r'); at != std::string::npos; at = input.find('\r', at + 1)) {
    if (at + 1 == input.size() || input[at + 1] != '\n') return 0;
  }
  // TOML allows no control character but tab outside strings' escapes.
  for (unsigned char c : input) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return 0;
  }

  // A multi-line string that is never closed runs to the end of the file:
  // TOML refuses that, so the editor owes it nothing.
  if (formats::stringLines(formats::parseTOML(input)).openAtEnd) return 0;

  auto applied = formats::editTOML(formats::Bytes{input}, applyTo);
  if (!applied) {
    FUZZ_CHECK(input.find('\0') != std::string::npos, "only a file that is not text is refused");
    return 0;
  }
  const std::string once = fuzzsupport::after(*applied, input);
  FUZZ_CHECK(once.find('\0') == std::string::npos, "the edited file is text");
  if (*applied) {
    FUZZ_CHECK(formats::bytes(formats::parseTOML(once)) == once, "the edited file reads back");
  }
  const formats::TOMLDoc edited = formats::parseTOML(once);
  FUZZ_CHECK(formats::topString(edited, "model_provider") == "harrowind",
             "our provider is the active one");
  int providers = 0;
  for (size_t h : formats::headers(edited)) {
    if (formats::headerName(edited.lines[h]) ==
        std::vector<std::string>{"model_providers", "harrowind"}) {
      ++providers;
    }
  }
  FUZZ_CHECK(providers == 1, "exactly one provider table of ours");

  auto twice = formats::editTOML(formats::Bytes{once}, applyTo);
  FUZZ_CHECK(twice.has_value(), "the edited file edits again");
  FUZZ_CHECK(fuzzsupport::after(*twice, once) == once, "a second apply changes nothing");

  auto removed = formats::editTOML(formats::Bytes{once}, dropFrom);
  FUZZ_CHECK(removed.has_value(), "the edited file can be cleaned");
  const std::string cleaned = fuzzsupport::after(*removed, once);
  const formats::TOMLDoc back = formats::parseTOML(cleaned);
  for (size_t h : formats::headers(back)) {
    FUZZ_CHECK(!ours(formats::headerName(back.lines[h])), "no table of ours is left");
  }
  FUZZ_CHECK(formats::topString(back, "model_provider") != "harrowind",
             "our provider is no longer active");

  const formats::TOMLDoc original = formats::parseTOML(input);
  std::map<std::string, int> kept = userLines(back, false);
  for (const auto& [line, count] : userLines(original, true)) {
    // The active model and provider are the apply's to replace.
    if (line.rfind("\nmodel", 0) == 0) continue;
    FUZZ_CHECK(kept[line] >= count, "every line of the user's is kept");
  }
  return 0;
}
