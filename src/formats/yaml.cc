// The YAML line editor: finds mapping keys by indentation, reads simple
// scalars, and replaces, inserts or deletes whole key blocks, leaving every
// other line exactly as the user wrote it.
#include "formats/yaml.h"

#include <re2/re2.h>

#include "base/text.h"
#include "formats/json.h"
#include "formats/line_pattern.h"
#include "formats/lines.h"

namespace formats {
namespace {

bool blank(std::string_view s) { return base::trimASCII(s).empty(); }

int indentOf(std::string_view line) {
  size_t n = line.find_first_not_of(' ');
  return static_cast<int>(n == std::string_view::npos ? line.size() : n);
}

// One key line taken apart by the key pattern.
struct keyLine {
  std::string indent;  // group 1
  std::string key;     // group 2, as written (quotes included)
  std::string value;   // group 3
  bool hasValue = false;
};

bool matchKey(std::string_view line, keyLine* out) {
  re2::StringPiece g1, g2, g3;
  if (!RE2::PartialMatch(re2::StringPiece(line.data(), line.size()), yamlKeyPattern(), &g1, &g2,
                         &g3)) {
    return false;
  }
  out->indent.assign(g1.data(), g1.size());
  out->key.assign(g2.data(), g2.size());
  out->hasValue = g3.data() != nullptr;
  out->value = out->hasValue ? std::string(g3.data(), g3.size()) : std::string();
  return true;
}

// A placeholder written inline where a block could be: an empty map or null.
bool emptyInline(std::string_view v) { return v.empty() || v == "{}" || v == "~" || v == "null"; }

std::string dotted(const YAMLPath& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    if (i > 0) out += '.';
    out += path[i];
  }
  return out;
}

// Returns the column whose indentation a block scalar opened on this line must
// exceed ("key: |", "- key: >-", "- |"), or -1 when the line opens none.
int scalarParent(std::string_view line) {
  // Only a line holding "|" or ">" can open one; most lines are done here.
  if (line.find_first_of("|>") == std::string_view::npos) return -1;
  keyLine k;
  std::string value;  // the value without its comment; rest points into it
  int column = indentOf(line);
  if (matchKey(line, &k)) {
    if (!k.hasValue) return -1;
    value = stripYAMLComment(k.value);
  } else {
    std::string_view t = base::trimASCII(line);
    if (!t.starts_with("- ")) return -1;
    value = stripYAMLComment(t.substr(2));
  }
  const std::string_view rest = base::trimASCII(value);
  // A nested "- key: |" is indented at its key, past the dashes.
  std::string_view t = base::trimASCII(line);
  while (t.starts_with("- ")) {
    column += 2;
    size_t more = t.find_first_not_of(' ', 2);
    column += static_cast<int>(more == std::string_view::npos ? 0 : more - 2);
    t = more == std::string_view::npos ? std::string_view() : t.substr(more);
  }
  if (rest.empty() || (rest.front() != '|' && rest.front() != '>')) return -1;
  for (char c : rest.substr(1)) {
    if (c != '+' && c != '-' && (c < '1' || c > '9')) return -1;
  }
  return column;
}

// Marks the lines that are the text of a block scalar: after a line that opens
// one, every blank line and every line indented past its parent, up to the
// first line that is not.
template <typename Lines>
std::vector<bool> scalarText(const Lines& lines) {
  std::vector<bool> out(lines.size(), false);
  int parent = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (parent >= 0) {
      if (blank(line) || indentOf(line) > parent) {
        out[i] = true;
        continue;
      }
      parent = -1;
    }
    parent = scalarParent(line);
  }
  return out;
}

// Returns how many of the lines are written: trailing blank lines are
// dropped, but for those of a block scalar's text: with "|+" they are part of
// its value.
size_t writtenLines(const std::vector<std::string>& lines, const std::vector<bool>& text) {
  size_t n = lines.size();
  while (n > 0 && blank(lines[n - 1]) && !text[n - 1]) --n;
  return n;
}

// Returns where the file's ending starts: after the last line that is not
// blank, or that is a blank line of a block scalar that keeps its trailing
// blank lines ("|+"). Blank lines after a scalar that drops or clips them are
// no part of its value.
// Returns true iff line i is a blank line of a block scalar's text that keeps
// its trailing blank lines ("|+"), which makes it part of the value.
template <typename Lines>
bool keptBlank(const Lines& lines, const std::vector<bool>& text, size_t i) {
  if (!text[i] || !blank(lines[i])) return false;
  size_t opener = i;
  while (opener > 0 && text[opener]) --opener;
  const std::string head = stripYAMLComment(lines[opener]);
  const size_t mark = head.find_last_of("|>");
  return mark != std::string::npos && head.find('+', mark) != std::string::npos;
}

size_t endingStart(const std::vector<std::string>& lines, const std::vector<bool>& text) {
  size_t n = lines.size();
  while (n > 0 && blank(lines[n - 1])) --n;
  if (n == lines.size() || n == 0 || !text[lines.size() - 1]) return writtenLines(lines, text);
  if (keptBlank(lines, text, lines.size() - 1)) return lines.size();
  return n;
}

std::vector<std::string_view> splitLines(std::string_view data) {
  std::vector<std::string_view> out;
  size_t start = 0;
  while (start <= data.size()) {
    size_t nl = data.find('\n', start);
    out.push_back(
        data.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

}  // namespace

base::Result<Bytes> editYAML(const Bytes& current, const YAMLEdit& edit) {
  auto doc = parseYAML(current ? std::string_view(*current) : std::string_view());
  if (!doc) return base::Fail(doc.error());
  const std::string before = doc->bytes();
  if (auto st = edit(*doc); !st) return base::Fail(st.error());
  std::string after = doc->bytes();
  if (after == before) return current;
  return after;
}

bool hasTabIndent(std::string_view data) {
  const std::vector<std::string_view> lines = splitLines(data);
  std::vector<bool> text;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos || line[at] != '\t' || blank(line)) continue;
    // A tab inside the text of a block scalar (after its indentation) is text.
    if (text.empty()) text = scalarText(lines);
    if (!text[i]) return true;
  }
  return false;
}

base::Result<YAMLDoc> parseYAML(std::string_view data) {
  if (isUTF16(data)) return base::Fail(base::FromSentinel(ErrUTF16));
  if (data.find('\0') != std::string_view::npos ||
      (data.find('\t') != std::string_view::npos && hasTabIndent(data))) {
    return base::Fail(base::FromSentinel(ErrNotPlainYAML));
  }
  YAMLDoc doc;
  doc.crlf = data.find("\r\n") != std::string_view::npos;
  doc.bom = data.starts_with("\xEF\xBB\xBF");
  if (doc.bom) data.remove_prefix(3);
  std::string text;
  text.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
    text += data[i];
  }
  // Only the last line break ends the last line; blank lines before it stay
  // lines, since a block scalar's text may end in them.
  const bool finalBreak = !text.empty() && text.back() == '\n';
  if (finalBreak) text.pop_back();
  if (text.find_first_not_of('\n') == std::string::npos) return doc;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      doc.lines.push_back(text.substr(start));
      break;
    }
    doc.lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  // A last line of blanks with no line break after it holds nothing, not even
  // in a block scalar's value.
  const bool blankLast = !finalBreak && blank(doc.lines.back());
  if (blankLast) doc.lines.pop_back();
  // The blank lines at the end that are no block scalar's text are kept as
  // the file's ending, so they stay at the end whatever an edit adds.
  const size_t n = endingStart(doc.lines, doc.scalarLines());
  if (n > 0) {
    doc.ending.clear();
    for (size_t i = n; i < doc.lines.size(); ++i) doc.ending += "\n" + doc.lines[i];
    doc.lines.resize(n);
    if (finalBreak || blankLast) doc.ending += '\n';
  }
  return doc;
}

bool yamlContent(std::string_view line) {
  std::string_view t = base::trimASCII(line);
  return !t.empty() && t.front() != '#' && t != "---" && t != "...";
}

std::string yamlKey(std::string_view key) {
  std::string_view t = base::trimASCII(key);
  if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front()) {
    return std::string(t.substr(1, t.size() - 2));
  }
  return std::string(t);
}

std::string stripYAMLComment(std::string_view value) {
  std::string_view t = base::trimASCII(value);
  if (!t.empty() && (t.front() == '"' || t.front() == '\'')) {
    char q = t.front();
    for (size_t i = 1; i < t.size(); ++i) {
      if (q == '"' && t[i] == '\\') {
        ++i;
      } else if (q == '\'' && t[i] == '\'' && i + 1 < t.size() && t[i + 1] == '\'') {
        ++i;
      } else if (t[i] == q) {
        return std::string(t.substr(0, i + 1));
      }
    }
    return std::string(t);
  }
  // A comment needs white space before its "#"; "a#b" is a plain value.
  for (size_t i = 0; i + 1 < value.size(); ++i) {
    if ((value[i] == ' ' || value[i] == '\t') && value[i + 1] == '#') {
      return std::string(value.substr(0, i));
    }
  }
  if (value.starts_with('#')) return {};
  return std::string(value);
}

std::string yamlScalar(std::string_view value) {
  std::string_view t = base::trimASCII(value);
  if (t.starts_with('"')) {
    if (auto s = readJSONString(t)) return std::move(*s);
    size_t b = t.find_first_not_of('"');
    if (b == std::string_view::npos) return {};
    size_t e = t.find_last_not_of('"');
    return std::string(t.substr(b, e - b + 1));
  }
  if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
    std::string out;
    std::string_view in = t.substr(1, t.size() - 2);
    for (size_t i = 0; i < in.size(); ++i) {
      out += in[i];
      if (in[i] == '\'' && i + 1 < in.size() && in[i + 1] == '\'') ++i;
    }
    return out;
  }
  if (t == "~" || t == "null") return {};
  // "|" and ">" open a block scalar, whose text is on the following lines.
  if (t.starts_with('|') || t.starts_with('>')) return {};
  return std::string(t);
}

std::string yamlString(const std::string& s) {
  std::string json = quoteJSON(s);
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(json[i]);
    if (c == 0x7F) {
      out += "\\u007f";
    } else if (c == 0xC2 && i + 1 < json.size() &&
               static_cast<unsigned char>(json[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(json[i + 1]) <= 0x9F) {
      static const char hex[] = "0123456789abcdef";
      unsigned char low = static_cast<unsigned char>(json[i + 1]);
      out += "\\u00";
      out += hex[low >> 4];
      out += hex[low & 0xF];
      ++i;
    } else {
      out += json[i];
    }
  }
  return out;
}

std::string YAMLDoc::bytes() const {
  return joinLines(lines, endingStart(lines, scalarLines()), crlf, bom, ending);
}

std::vector<bool> YAMLDoc::scalarLines() const { return scalarText(lines); }

int YAMLDoc::blockEnd(int start, int indent) const {
  const std::vector<bool> text = scalarLines();
  return blockEnd(start, indent, text);
}

bool YAMLDoc::content(int i, const std::vector<bool>& text) const {
  // A "#" or "---" in the text of a block scalar is text, not a comment.
  return text[i] ? !blank(lines[i]) : yamlContent(lines[i]);
}

namespace {

// Returns true iff the line is an item of a block sequence ("- x" or "-"),
// which may stand at its key's own indentation; "-x" or "-:" is a scalar.
bool sequenceItem(std::string_view line) {
  const std::string_view t = base::trimASCII(line);
  return t == "-" || t.starts_with("- ") || t.starts_with("-\t");
}

}  // namespace

int YAMLDoc::blockEnd(int start, int indent, const std::vector<bool>& text) const {
  int n = static_cast<int>(lines.size());
  int end = n;
  for (int i = start + 1; i < n; ++i) {
    if (!content(i, text)) continue;
    int ind = indentOf(lines[i]);
    if (ind < indent || (ind == indent && !sequenceItem(lines[i]))) {
      end = i;
      break;
    }
  }
  // Trailing blank lines are the block's own only as a "|+" value's text.
  while (end - 1 > start && !content(end - 1, text) &&
         !keptBlank(lines, text, static_cast<size_t>(end - 1))) {
    --end;
  }
  return end;
}

YAMLSpot YAMLDoc::find(const YAMLPath& path) const {
  const std::vector<bool> text = scalarLines();
  int from = 0;
  int to = static_cast<int>(lines.size());
  YAMLSpot spot;
  for (size_t depth = 0; depth < path.size(); ++depth) {
    int want = 0;
    if (depth > 0) {
      want = -1;
      for (int i = from; i < to; ++i) {
        if (content(i, text)) {
          want = indentOf(lines[i]);
          break;
        }
      }
      if (want < 0) return {};
    }
    int hit = -1;
    for (int i = from; i < to; ++i) {
      keyLine k;
      if (!text[i] && yamlContent(lines[i]) && indentOf(lines[i]) == want &&
          matchKey(lines[i], &k) && yamlKey(k.key) == path[depth]) {
        hit = i;
        break;
      }
    }
    if (hit < 0) return {};
    spot = YAMLSpot{hit, blockEnd(hit, want, text), want, true};
    from = hit + 1;
    to = spot.end;
  }
  return spot;
}

std::string YAMLDoc::inlineValue(int i) const {
  keyLine k;
  if (i < 0 || i >= static_cast<int>(lines.size()) || !matchKey(lines[i], &k) || !k.hasValue) {
    return {};
  }
  return std::string(base::trimASCII(stripYAMLComment(k.value)));
}

std::string YAMLDoc::get(const YAMLPath& path) const {
  YAMLSpot s = find(path);
  if (!s.found) return {};
  return yamlScalar(inlineValue(s.line));
}

int YAMLDoc::childIndent(int line, int end, int indent) const {
  const std::vector<bool> text = scalarLines();
  for (int i = line + 1; i < end; ++i) {
    if (content(i, text) && indentOf(lines[i]) > indent) return indentOf(lines[i]);
  }
  return indent + 2;
}

int YAMLDoc::insertAt(const YAMLSpot& s, int indent) const {
  const std::vector<bool> text = scalarLines();
  int at = s.end;
  for (int i = s.end; i < static_cast<int>(lines.size()) && !text[i]; ++i) {
    if (blank(lines[i])) continue;
    if (yamlContent(lines[i]) || indentOf(lines[i]) <= indent) break;
    at = i + 1;
  }
  return at;
}

bool YAMLDoc::holdsSequence(const YAMLSpot& s) const {
  const std::vector<bool> text = scalarLines();
  for (int i = s.line + 1; i < s.end; ++i) {
    if (!content(i, text)) continue;
    return sequenceItem(lines[i]);
  }
  return false;
}

base::Result<YAMLSpot> YAMLDoc::ensure(const YAMLPath& path) {
  if (path.empty()) return base::Fail("empty yaml path");
  YAMLSpot s = find(path);
  if (s.found) {
    std::string v = inlineValue(s.line);
    if (v.empty() && !holdsSequence(s)) return s;
    // An empty value ("~", "{}") gives way to the block, unless lines below
    // already hold one: a key with both is no YAML a tool reads.
    if (!v.empty() && emptyInline(v)) {
      if (!holdsContent(s)) {
        keyLine k;
        matchKey(lines[s.line], &k);
        lines[s.line] = k.indent + k.key + ":";
        return s;
      }
    }
    return base::Fail(base::WithIdentity(
        ErrNotBlock, dotted(path) + " is not a block, so the file was left unchanged"));
  }
  if (path.size() == 1) {
    separateNewTopBlock();
    lines.push_back(path[0] + ":");
    int n = static_cast<int>(lines.size());
    return YAMLSpot{n - 1, n, 0, true};
  }
  auto parent = ensure(YAMLPath(path.begin(), path.end() - 1));
  if (!parent) return base::Fail(parent.error());
  int ind = childIndent(parent->line, parent->end, parent->indent);
  const int at = insertAt(*parent, ind);
  lines.insert(lines.begin() + at, std::string(ind, ' ') + path.back() + ":");
  return YAMLSpot{at, at + 1, ind, true};
}

base::Status YAMLDoc::set(const YAMLPath& path, const std::string& value,
                          const std::vector<std::string>& extra) {
  if (path.empty()) return base::Fail("empty yaml path");
  int ind = 0;
  YAMLSpot parent;
  if (path.size() > 1) {
    auto p = ensure(YAMLPath(path.begin(), path.end() - 1));
    if (!p) return base::Fail(p.error());
    parent = *p;
    ind = childIndent(parent.line, parent.end, parent.indent);
  }
  std::vector<std::string> block;
  std::string pad(ind, ' ');
  block.push_back(pad + path.back() + ":" + (value.empty() ? "" : " " + value));
  for (const std::string& x : extra) block.push_back(pad + "  " + x);

  YAMLSpot s = find(path);
  if (s.found) {
    lines.erase(lines.begin() + s.line, lines.begin() + s.end);
    lines.insert(lines.begin() + s.line, block.begin(), block.end());
  } else if (path.size() == 1) {
    separateNewTopBlock();
    lines.insert(lines.end(), block.begin(), block.end());
  } else {
    lines.insert(lines.begin() + insertAt(parent, ind), block.begin(), block.end());
  }
  return {};
}

void YAMLDoc::separateNewTopBlock() {
  const std::vector<bool> text = scalarLines();
  while (!lines.empty() && blank(lines.back()) && !text[lines.size() - 1]) lines.pop_back();
  if (lines.empty()) return;
  // A blank line after a block scalar's text, or after the line that opens
  // one, would join its value ("|+").
  if (text[lines.size() - 1] || scalarParent(lines.back()) >= 0) return;
  lines.emplace_back();
}

void YAMLDoc::del(const YAMLPath& path, bool prune) {
  YAMLSpot s = find(path);
  if (!s.found) return;
  const std::vector<bool> textBefore = scalarLines();
  lines.erase(lines.begin() + s.line, lines.begin() + s.end);
  // Blank lines around the deleted block that now follow a block scalar's
  // text would join its value ("|+"): they go with the block.
  const std::vector<bool> textAfter = scalarLines();
  const int removed = s.end - s.line;
  int last = s.line;
  while (last < static_cast<int>(lines.size()) && blank(lines[last])) ++last;
  for (int i = last - 1; i >= 0 && blank(lines[i]); --i) {
    const int was = i < s.line ? i : i + removed;
    if (!textBefore[was] && textAfter[i]) lines.erase(lines.begin() + i);
  }
  // Blank lines left at the end are not written, but a block scalar put back
  // above them later ("|+") would take them as its text: they go too.
  const std::vector<bool> textNow = scalarLines();
  while (!lines.empty() && blank(lines.back()) && !textNow[lines.size() - 1]) lines.pop_back();
  if (!prune || path.size() < 2) return;
  YAMLPath parentPath(path.begin(), path.end() - 1);
  YAMLSpot p = find(parentPath);
  if (!p.found || holdsContent(p)) return;
  if (emptyInline(inlineValue(p.line))) del(parentPath, true);
}

bool YAMLDoc::holdsContent(const YAMLSpot& s) const {
  const std::vector<bool> text = scalarLines();
  for (int i = s.line + 1; i < s.end; ++i) {
    if (content(i, text)) return true;
  }
  return false;
}

const RE2& yamlKeyPattern() {
  static const RE2 re(R"re(^(\s*)("[^"]*"|'[^']*'|[^\s#'"{\[][^:#]*?)\s*:(?:\s+(.*))?$)re",
                      linePatternOptions());
  return re;
}

namespace {
// Build the patterns when the program starts, not on first use.
[[maybe_unused]] const bool compiledAtStart = (yamlKeyPattern(), true);
}  // namespace

}  // namespace formats
