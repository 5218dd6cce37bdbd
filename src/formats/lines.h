// What the TOML and YAML line editors share about a file's lines: how it
// ends, and how its lines are put back together.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace formats {

// Returns what follows the last non-blank line of data: its line break and
// the blank lines after it, each line break as "\n"; "" when the last line has
// no line break; "\n" when data is blank.
inline std::string fileEnding(std::string_view data) {
  const size_t last = data.find_last_not_of(" \t\r\n\f\v");
  if (last == std::string_view::npos) return "\n";
  const size_t br = data.find('\n', last);
  if (br == std::string_view::npos) return "";
  std::string_view tail = data.substr(br);
  // Blanks after the last line break are no line.
  tail = tail.substr(0, tail.find_last_of('\n') + 1);
  std::string out;
  for (char c : tail)
    if (c != '\r') out += c;
  return out;
}

// Returns the first n lines with the line break between them, after a UTF-8
// byte order mark if bom, then ending with each "\n" as the line break;
// empty for no lines.
inline std::string joinLines(const std::vector<std::string>& lines, size_t n, bool crlf, bool bom,
                             std::string_view ending) {
  if (n == 0) return "";
  const std::string_view br = crlf ? "\r\n" : "\n";
  std::string out;
  size_t size = bom ? 3 : 0;
  for (size_t i = 0; i < n; ++i) size += lines[i].size() + br.size();
  out.reserve(size + ending.size() * 2);
  if (bom) out += "\xEF\xBB\xBF";
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) out += br;
    out += lines[i];
  }
  for (char c : ending) {
    if (c == '\n') {
      out += br;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace formats
