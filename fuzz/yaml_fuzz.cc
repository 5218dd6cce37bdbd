// Fuzzes the YAML line editor through the Hermes Agent adapter's config file:
// the output parses again, a second apply changes nothing, and removal leaves
// no entry of ours while keeping every top-level key of the user's and every
// line of the user's block scalars.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "check.h"
#include "targets/tools/tools.h"
#include "targets/yaml.h"

namespace {

// Returns the top-level keys the document finds again, in file order.
std::vector<std::string> topKeys(const targets::yamlDoc& doc) {
  std::vector<std::string> out;
  for (const std::string& line : doc.lines) {
    if (line.empty() || line[0] == ' ' || line[0] == '-' || !targets::yamlContent(line)) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = targets::yamlKey(line.substr(0, colon));
    if (doc.find({key}).found) out.push_back(key);
  }
  return out;
}

// Returns, for each line of input (split at line feeds), whether it is text
// of a block scalar; all false when input does not parse.
std::vector<bool> blockScalarText(const std::string& input) {
  auto doc = targets::parseYAML(input);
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
    if ((i < text.size() && text[i]) || !targets::yamlContent(line)) continue;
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
std::map<std::string, int> userScalarLines(const targets::yamlDoc& doc) {
  std::map<std::string, int> out;
  const std::vector<bool> text = doc.scalarLines();
  std::string top;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    const std::string& line = doc.lines[i];
    if (!text[i] && !line.empty() && line[0] != ' ' && targets::yamlContent(line)) {
      size_t colon = line.find(':');
      top = colon == std::string::npos ? "" : targets::yamlKey(line.substr(0, colon));
    }
    if (!text[i] || top == "model" || top == "providers" || top == "mcp_servers") continue;
    ++out[top + "\n" + line];
  }
  return out;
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
  static const targets::tool hermes = targets::hermes();
  static const std::vector<targets::file> files = hermes.files();
  const targets::file& config = files.at(0);
  const targets::Config cfg = fuzzsupport::config();

  // A top-level key written twice makes the file ambiguous; the editor only
  // ever looks at the first, so such files are left out.
  if (auto parsed = targets::parseYAML(input)) {
    std::vector<std::string> keys = topKeys(*parsed);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return 0;
  }

  auto applied = config.apply(targets::Bytes{input}, cfg);
  if (!applied) return 0;
  const std::string once = fuzzsupport::after(*applied, input);
  auto edited = targets::parseYAML(once);
  FUZZ_CHECK(edited.has_value(), "the edited file parses again");
  FUZZ_CHECK(edited->find({"providers", "harrowind"}).found, "our provider is written");
  FUZZ_CHECK(edited->get({"model", "provider"}) == "custom:harrowind",
             "our provider is the active one");
  FUZZ_CHECK(edited->find({"mcp_servers", "harrowind"}).found, "our server is written");

  auto twice = config.apply(targets::Bytes{once}, cfg);
  FUZZ_CHECK(twice.has_value(), "the edited file edits again");
  FUZZ_CHECK(fuzzsupport::after(*twice, once) == once, "a second apply changes nothing");

  auto removed = config.drop(once, targets::Config{});
  FUZZ_CHECK(removed.has_value(), "the edited file can be cleaned");
  const std::string cleaned = fuzzsupport::after(*removed, once);
  auto back = targets::parseYAML(cleaned);
  FUZZ_CHECK(back.has_value(), "the cleaned file parses again");
  FUZZ_CHECK(!back->find({"providers", "harrowind"}).found, "no provider of ours is left");
  FUZZ_CHECK(!back->find({"mcp_servers", "harrowind"}).found &&
                 !back->find({"mcp_servers", "harrowind-services"}).found,
             "no server of ours is left");
  FUZZ_CHECK(back->get({"model", "provider"}) != "custom:harrowind",
             "our provider is no longer active");

  auto original = targets::parseYAML(input);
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
