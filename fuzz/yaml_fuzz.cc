// Fuzzes the YAML line editor with the edits a tool's config file gets (a
// provider block, the active model, two servers): the output parses again, a second apply changes
// nothing, and removal leaves no entry of ours while keeping every top-level key of the user's and
// every line of the user's block scalars.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "formats/yaml.h"

namespace {

// Returns the top-level keys the document finds again, in file order.
std::vector<std::string> topKeys(const formats::YAMLDoc& doc) {
  std::vector<std::string> out;
  for (const std::string& line : doc.lines) {
    if (line.empty() || line[0] == ' ' || line[0] == '-' || !formats::yamlContent(line)) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = formats::yamlKey(line.substr(0, colon));
    if (doc.find({key}).found) out.push_back(key);
  }
  return out;
}

// Returns, for each line of input (split at line feeds), whether it is text
// of a block scalar; all false when input does not parse.
std::vector<bool> blockScalarText(const std::string& input) {
  auto doc = formats::parseYAML(input);
  if (!doc) return {};
  return doc->scalarLines();
}

// Returns true iff some non-blank line outside block scalars occurs twice: a
// key written twice is ambiguous, and the editors only ever look at the
// first. Lines of a block scalar are text and may repeat.
bool repeatsALine(const std::string& input, const std::vector<bool>& text) {
  std::set<std::string> seen;
  size_t start = 0;
  for (size_t i = 0; start < input.size(); ++i) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    const bool inText = i < text.size() && text[i];
    if (!inText && line.find_first_not_of(" \t\r") != std::string::npos &&
        !seen.insert(line).second) {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Returns false when a content line outside block scalars is indented less
// than the line before it but on no indentation of an open block.
bool dedentsLandOnOpenBlocks(const std::string& input, const std::vector<bool>& text) {
  std::vector<size_t> levels;  // indentation of the open blocks
  size_t start = 0;
  for (size_t i = 0; start < input.size(); ++i) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(start, end - start);
    start = end + 1;
    if ((i < text.size() && text[i]) || !formats::yamlContent(line)) continue;
    const size_t indent = line.find_first_not_of(' ');
    if (!levels.empty() && indent < levels.back()) {
      while (!levels.empty() && levels.back() > indent) levels.pop_back();
      if (levels.empty() || levels.back() != indent) return false;
    } else if (levels.empty() || indent > levels.back()) {
      levels.push_back(indent);
    }
  }
  return true;
}

// Counts the block-scalar lines of the user's, keyed by their top-level key
// and the line; the keys the editor owns are left out.
std::map<std::string, int> userScalarLines(const formats::YAMLDoc& doc) {
  std::map<std::string, int> out;
  const std::vector<bool> text = doc.scalarLines();
  std::string top;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const std::string& line = doc.lines[i];
    if (!text[i] && !line.empty() && line[0] != ' ' && formats::yamlContent(line)) {
      size_t colon = line.find(':');
      top = colon == std::string::npos ? "" : formats::yamlKey(line.substr(0, colon));
    }
    // Blank lines at the end of a block scalar move between its text and the
    // file's ending as the lines after it come and go; the round-trip fuzzer
    // checks their bytes.
    if (!text[i] || top == "model" || top == "providers" || top == "mcp_servers" ||
        line.find_first_not_of(" \t") == std::string::npos) {
      continue;
    }
    ++out[top + "\n" + line];
  }
  return out;
}

// The edits of a tool whose settings are one YAML file (our provider made
// the active one, its block and two servers written whole), and their undoing.
base::Status applyTo(formats::YAMLDoc& doc) {
  using formats::yamlString;
  const bool ours = doc.get({"model", "provider"}) == "custom:harrowind";
  if (auto st = doc.set(
          {"providers", "harrowind"}, "",
          {"name: " + yamlString("Harrowind"), "api: " + yamlString("https://api.harrowind.com/v1"),
           "models:", "  - " + yamlString("gpt-6.2-sol")});
      !st) {
    return st;
  }
  formats::YAMLSpot model = doc.find({"model"});
  if (model.found) {
    const std::string v = doc.inlineValue(model.line);
    if (!v.empty() && v != "{}" && v != "~" && v != "null") {
      if (auto st = doc.set({"model"}, ""); !st) return st;
    }
  }
  if (!ours) {
    for (const char* k : {"api_key", "api", "api_mode", "base_url"}) doc.del({"model", k}, false);
  }
  if (auto st = doc.set({"model", "provider"}, yamlString("custom:harrowind")); !st) return st;
  if (auto st = doc.set({"model", "default"}, yamlString("gpt-6.2-sol")); !st) return st;
  for (const char* key : {"harrowind", "harrowind-services"}) {
    if (auto st = doc.set({"mcp_servers", key}, "",
                          {"url: " + yamlString("https://api.harrowind.com/v1/mcp"),
                           "headers:", "  Authorization: " + yamlString("Bearer k")});
        !st) {
      return st;
    }
  }
  return {};
}

base::Status dropFrom(formats::YAMLDoc& doc) {
  if (doc.get({"model", "provider"}) == "custom:harrowind") {
    doc.del({"model", "provider"}, true);
    doc.del({"model", "default"}, true);
  }
  doc.del({"providers", "harrowind"}, true);
  doc.del({"mcp_servers", "harrowind"}, true);
  doc.del({"mcp_servers", "harrowind-services"}, true);
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // Block scalars are text: none of the checks on keys below looks into them.
  const std::vector<bool> text = blockScalarText(input);
  if (repeatsALine(input, text)) return 0;
  // The editor reads lines ended by line feeds; a carriage return alone (old
  // Mac line ends) is out of its scope, one before a line feed is not.
  for (size_t at = input.find('\r'); at != std::string::npos; at = input.find('\r', at + 1)) {
    if (at + 1 == input.size() || input[at + 1] != '\n') return 0;
  }
  // YAML allows no control character but tab, line feed and carriage return.
  for (unsigned char c : input) {
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return 0;
  }
  // A line that moves left must land on the indentation of an open block:
  // anything else is no YAML mapping.
  if (!dedentsLandOnOpenBlocks(input, text)) return 0;
  // The bytes of a UTF-16 byte order mark are no UTF-8: at the start of a
  // line, they would make the file read as UTF-16 once the lines above it go.
  if (input.find("\xFE\xFF") != std::string::npos || input.find("\xFF\xFE") != std::string::npos) {
    return 0;
  }
  // One byte order mark is dropped; a second one would start the first key.
  if (input.find("\xef\xbb\xbf", input.rfind("\xef\xbb\xbf", 0) == 0 ? 3 : 0) !=
      std::string::npos) {
    return 0;
  }
  // A block sequence where a mapping of ours belongs (model: then "- x") is
  // not a settings file the editor can extend; the unit tests cover lists in
  // their real places.
  std::set<std::string> lineKeys;
  for (size_t at = 0, i = 0; at < input.size(); ++i) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    if (i < text.size() && text[i]) {
      at = end + 1;
      continue;
    }
    size_t first = input.find_first_not_of(" \t", at);
    if (first < end && input[first] == '-') return 0;
    // An unterminated double-quoted scalar runs on into the next lines.
    if (std::count(input.begin() + static_cast<long>(at), input.begin() + static_cast<long>(end),
                   '"') %
            2 !=
        0) {
      return 0;
    }
    // A key repeated at the same indentation is ambiguous below the top too.
    size_t colon = input.find(':', at);
    if (colon < end && !lineKeys.insert(input.substr(at, colon - at)).second) return 0;
    at = end + 1;
  }

  // A top-level key written twice makes the file ambiguous; the editor only
  // ever looks at the first, so such files are left out.
  if (auto parsed = formats::parseYAML(input)) {
    std::vector<std::string> keys = topKeys(*parsed);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return 0;
  }

  auto applied = formats::editYAML(formats::Bytes{input}, applyTo);
  if (!applied) return 0;
  const std::string once = fuzzsupport::after(*applied, input);
  auto edited = formats::parseYAML(once);
  FUZZ_CHECK(edited.has_value(), "the edited file parses again");
  FUZZ_CHECK(edited->find({"providers", "harrowind"}).found, "our provider is written");
  FUZZ_CHECK(edited->get({"model", "provider"}) == "custom:harrowind",
             "our provider is the active one");
  FUZZ_CHECK(edited->find({"mcp_servers", "harrowind"}).found, "our server is written");

  auto twice = formats::editYAML(formats::Bytes{once}, applyTo);
  FUZZ_CHECK(twice.has_value(), "the edited file edits again");
  FUZZ_CHECK(fuzzsupport::after(*twice, once) == once, "a second apply changes nothing");

  auto removed = formats::editYAML(formats::Bytes{once}, dropFrom);
  FUZZ_CHECK(removed.has_value(), "the edited file can be cleaned");
  const std::string cleaned = fuzzsupport::after(*removed, once);
  auto back = formats::parseYAML(cleaned);
  FUZZ_CHECK(back.has_value(), "the cleaned file parses again");
  FUZZ_CHECK(!back->find({"providers", "harrowind"}).found, "no provider of ours is left");
  FUZZ_CHECK(!back->find({"mcp_servers", "harrowind"}).found &&
                 !back->find({"mcp_servers", "harrowind-services"}).found,
             "no server of ours is left");
  FUZZ_CHECK(back->get({"model", "provider"}) != "custom:harrowind",
             "our provider is no longer active");

  auto original = formats::parseYAML(input);
  FUZZ_CHECK(original.has_value(), "an edited file parsed before");
  for (const std::string& key : topKeys(*original)) {
    if (key == "model" || key == "providers" || key == "mcp_servers") continue;
    FUZZ_CHECK(back->find({key}).found, "every top-level key of the user's is kept");
  }
  std::map<std::string, int> kept = userScalarLines(*back);
  for (const auto& [line, count] : userScalarLines(*original)) {
    FUZZ_CHECK(kept[line] >= count, "every line of the user's block scalars is kept");
  }
  return 0;
}
