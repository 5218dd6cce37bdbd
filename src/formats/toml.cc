// The TOML line editor: a file is a list of lines; headers and top-level keys
// are found by pattern and everything else is carried along as it was.
#include "formats/toml.h"

#include <re2/re2.h>

#include <cstdint>
#include <iterator>
#include <optional>

#include "base/text.h"
#include "formats/json.h"
#include "formats/line_pattern.h"
#include "formats/lines.h"

namespace formats {

namespace {

bool blank(std::string_view line) { return base::trimASCII(line).empty(); }

re2::StringPiece piece(std::string_view s) { return re2::StringPiece(s.data(), s.size()); }

// Reads one line in the given string state and returns the state at
// its end. Outside strings it skips one-line strings and stops at a comment,
// so quote runs inside those open nothing; inside a multi-line basic string a
// backslash escapes the next character; a run of three to five quotes closes
// the string, the extra quotes being its last characters.
TOMLStringState scanLine(std::string_view line, TOMLStringState state) {
  size_t i = 0;
  auto run = [&](char q) {
    size_t n = 0;
    while (i + n < line.size() && line[i + n] == q) ++n;
    return n;
  };
  while (i < line.size()) {
    char c = line[i];
    if (state == TOMLStringState::Basic || state == TOMLStringState::Literal) {
      const char q = state == TOMLStringState::Basic ? '"' : '\'';
      if (state == TOMLStringState::Basic && c == '\\') {
        i += 2;
      } else if (c == q) {
        size_t n = run(q);
        i += n;
        if (n >= 3) state = TOMLStringState::None;
      } else {
        ++i;
      }
      continue;
    }
    if (c == '#') break;
    if (c == '"' || c == '\'') {
      size_t n = run(c);
      if (n >= 3) {
        state = c == '"' ? TOMLStringState::Basic : TOMLStringState::Literal;
        i += 3;
        continue;
      }
      if (n == 2) {  // an empty one-line string
        i += 2;
        continue;
      }
      // A one-line string runs to its closing quote or the end of the line.
      for (++i; i < line.size() && line[i] != c; ++i) {
        if (c == '"' && line[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    ++i;
  }
  return state;
}

// Counts the non-overlapping occurrences of needle in line.
int countOf(std::string_view line, std::string_view needle) {
  int n = 0;
  for (size_t at = line.find(needle); at != std::string_view::npos;
       at = line.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// The lines inside multi-line strings of a file whose last string is never
// closed: that is no TOML, so each line's own delimiters decide, an odd count
// opening or closing, and a literal delimiter winning over a basic one.
std::vector<bool> insideByCount(const TOMLDoc& doc) {
  static constexpr std::string_view basic = "\"\"\"";
  static constexpr std::string_view literal = "'''";
  std::vector<bool> inside(doc.lines.size(), false);
  std::string_view open;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    std::string_view line = doc.lines[i];
    if (!open.empty()) {
      inside[i] = true;
      if (countOf(line, open) % 2 == 1) open = {};
      continue;
    }
    if (countOf(line, basic) % 2 == 1) open = basic;
    if (countOf(line, literal) % 2 == 1) open = literal;
    // The opening line itself is a key line, not text.
  }
  return inside;
}

// Walks the lines and tells, for each one, whether it is a header line (and
// then its dotted name text). A header-like line inside a multi-line string is
// not one. The walk stops early when visit returns false.
template <typename Visit>
void walkHeaders(const TOMLDoc& doc, Visit visit) {
  const std::vector<bool> inside = stringLines(doc).inside;
  for (size_t i = 0; i < doc.lines.size(); ++i) {
    std::string_view line = doc.lines[i];
    bool header = false;
    re2::StringPiece name;
    // Only a line that starts with "[" after blanks can match the header
    // pattern; checking that first keeps big files fast.
    if (!inside[i]) {
      std::string_view t = base::trimASCII(line);
      header =
          !t.empty() && t.front() == '[' && RE2::FullMatch(piece(line), tomlHeaderPattern(), &name);
    }
    if (!visit(i, header, std::string_view(name.data(), name.size()))) return;
  }
}

// Returns the index of the first header line, or the number of lines.
size_t firstHeader(const TOMLDoc& doc) {
  size_t first = doc.lines.size();
  walkHeaders(doc, [&](size_t i, bool header, std::string_view) {
    if (header) first = i;
    return !header;
  });
  return first;
}

// Matches a key line; key gets the unquoted key, value the rest of the line.
bool keyLine(std::string_view line, std::string* key, std::string_view* value) {
  re2::StringPiece k, v;
  if (!RE2::FullMatch(piece(line), tomlKeyPattern(), &k, &v)) return false;
  std::string_view kv(k.data(), k.size());
  while (!kv.empty() && (kv.front() == '"' || kv.front() == '\'')) kv.remove_prefix(1);
  while (!kv.empty() && (kv.back() == '"' || kv.back() == '\'')) kv.remove_suffix(1);
  key->assign(kv);
  *value = std::string_view(v.data(), v.size());
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads n hexadecimal digits at s[i]; -1 when they are not all there.
int64_t hexAt(std::string_view s, size_t i, size_t n) {
  if (i + n > s.size()) return -1;
  int64_t v = 0;
  for (size_t k = 0; k < n; ++k) {
    int h = hexValue(s[i + k]);
    if (h < 0) return -1;
    v = v * 16 + h;
  }
  return v;
}

// Decodes the body of a basic string by TOML 1.0's rules: the escapes \b \t
// \n \f \r \" \\, \u with four and \U with eight hexadecimal digits naming a
// Unicode scalar value; no other escape, no control character but the tab,
// and valid UTF-8 only.
std::optional<std::string> unquoteBasic(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if ((c < 0x20 && c != '\t') || c == 0x7F) return std::nullopt;
    if (c != '\\') {
      const size_t n = base::utf8Len(s, i);
      if (n == 0) return std::nullopt;
      out.append(s.substr(i, n));
      i += n;
      continue;
    }
    if (i + 1 >= s.size()) return std::nullopt;
    const char e = s[i + 1];
    i += 2;
    switch (e) {
      case 'b':
        out += '\b';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'f':
        out += '\f';
        break;
      case 'r':
        out += '\r';
        break;
      case '"':
        out += '"';
        break;
      case '\\':
        out += '\\';
        break;
      case 'u':
      case 'U': {
        const size_t n = e == 'u' ? 4 : 8;
        const int64_t v = hexAt(s, i, n);
        if (v < 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return std::nullopt;
        base::appendUTF8(out, static_cast<uint32_t>(v));
        i += n;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

bool sameName(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a == b;
}

}  // namespace

TOMLDoc parseTOML(std::string_view data) {
  TOMLDoc doc;
  doc.bom = data.starts_with("\xEF\xBB\xBF");
  if (doc.bom) data.remove_prefix(3);
  doc.ending = fileEnding(data);
  doc.crlf = data.find("\r\n") != std::string_view::npos;
  // Splitting at line feeds and dropping a carriage return just before each
  // one is the same as folding CR LF first; empty lines left at the end are
  // exactly the trailing line feeds.
  size_t start = 0;
  for (;;) {
    size_t end = data.find('\n', start);
    if (end == std::string_view::npos) {
      doc.lines.emplace_back(data.substr(start));
      break;
    }
    size_t stop = end > start && data[end - 1] == '\r' ? end - 1 : end;
    doc.lines.emplace_back(data.substr(start, stop - start));
    start = end + 1;
  }
  while (!doc.lines.empty() && doc.lines.back().empty()) doc.lines.pop_back();
  return doc;
}

std::string bytes(const TOMLDoc& doc) {
  size_t n = doc.lines.size();
  while (n > 0 && blank(doc.lines[n - 1])) --n;
  return joinLines(doc.lines, n, doc.crlf, doc.bom, doc.ending);
}

std::vector<size_t> headers(const TOMLDoc& doc) {
  std::vector<size_t> out;
  walkHeaders(doc, [&](size_t i, bool header, std::string_view) {
    if (header) out.push_back(i);
    return true;
  });
  return out;
}

std::vector<std::string> headerName(std::string_view line) {
  re2::StringPiece name;
  if (!RE2::FullMatch(piece(line), tomlHeaderPattern(), &name)) return {};
  return splitDotted(std::string_view(name.data(), name.size()));
}

std::vector<std::string> splitDotted(std::string_view text) {
  std::vector<std::string> parts;
  std::string cur;
  char quote = 0;
  auto finish = [&] {
    parts.emplace_back(base::trimASCII(cur));
    cur.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote == '"') {
      if (c == '\\' && i + 1 < text.size()) {
        cur += text[++i];
      } else if (c == '"') {
        quote = 0;
      } else {
        cur += c;
      }
    } else if (quote == '\'') {
      if (c == '\'') {
        quote = 0;
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t') {
      continue;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '.') {
      finish();
    } else {
      cur += c;
    }
  }
  finish();
  return parts;
}

TOMLStrings stringLines(const TOMLDoc& doc) {
  TOMLStrings out;
  out.inside.reserve(doc.lines.size());
  TOMLStringState state = TOMLStringState::None;
  for (const std::string& line : doc.lines) {
    out.inside.push_back(state != TOMLStringState::None);
    state = scanLine(line, state);
  }
  out.openAtEnd = state != TOMLStringState::None;
  if (out.openAtEnd) out.inside = insideByCount(doc);
  return out;
}

long topLine(const TOMLDoc& doc, std::string_view key) {
  size_t end = firstHeader(doc);
  const TOMLStrings strings = stringLines(doc);
  std::string k;
  std::string_view v;
  for (size_t i = 0; i < end; ++i) {
    if (strings.inside[i]) continue;
    if (keyLine(doc.lines[i], &k, &v) && k == key) return static_cast<long>(i);
  }
  return -1;
}

namespace {

// Returns the index after the key line at i and the lines of a multi-line
// string its value opens: the lines that make up that one key.
size_t keyEnd(const TOMLDoc& doc, size_t i) {
  const TOMLStrings strings = stringLines(doc);
  size_t end = i + 1;
  while (end < doc.lines.size() && strings.inside[end]) ++end;
  return end;
}

}  // namespace

std::string topString(const TOMLDoc& doc, std::string_view key) {
  long i = topLine(doc, key);
  if (i < 0) return "";
  std::string k;
  std::string_view v;
  keyLine(doc.lines[static_cast<size_t>(i)], &k, &v);
  return tomlValue(v);
}

std::string tableString(const TOMLDoc& doc, const std::vector<std::string>& name,
                        std::string_view key) {
  std::vector<size_t> hs = headers(doc);
  const TOMLStrings strings = stringLines(doc);
  std::string k;
  std::string_view v;
  for (size_t h = 0; h < hs.size(); ++h) {
    if (!sameName(headerName(doc.lines[hs[h]]), name)) continue;
    size_t end = h + 1 < hs.size() ? hs[h + 1] : doc.lines.size();
    for (size_t i = hs[h] + 1; i < end; ++i) {
      if (strings.inside[i]) continue;
      if (keyLine(doc.lines[i], &k, &v) && k == key) return std::string(v);
    }
  }
  return "";
}

namespace {

// Keeps, in place, the lines of tables the predicate rejects and of the
// top-level section; returns the position among the kept lines where the first
// accepted table was, or npos.
size_t keepTables(TOMLDoc& doc, const TOMLPredicate& owned) {
  size_t first = std::string::npos;
  size_t kept = 0;
  bool dropping = false;
  walkHeaders(doc, [&](size_t i, bool header, std::string_view name) {
    if (header) {
      dropping = owned(splitDotted(name));
      if (dropping && first == std::string::npos) first = kept;
    }
    if (!dropping) {
      if (kept != i) doc.lines[kept] = std::move(doc.lines[i]);
      ++kept;
    }
    return true;
  });
  doc.lines.resize(kept);
  return first;
}

}  // namespace

void dropTables(TOMLDoc& doc, const TOMLPredicate& owned) { keepTables(doc, owned); }

void replaceTables(TOMLDoc& doc, const TOMLPredicate& owned,
                   const std::vector<std::string>& block) {
  size_t first = keepTables(doc, owned);
  if (first == std::string::npos) {
    appendBlock(doc, block);
    return;
  }
  std::vector<std::string> insert = block;
  if (first < doc.lines.size()) insert.emplace_back();
  doc.lines.insert(doc.lines.begin() + static_cast<long>(first),
                   std::make_move_iterator(insert.begin()), std::make_move_iterator(insert.end()));
}

void setTop(TOMLDoc& doc, std::string_view key, std::string_view value) {
  std::string line = std::string(key) + " = " + std::string(value);
  long at = topLine(doc, key);
  if (at >= 0) {
    // A value that ran over several lines (a multi-line string) goes whole.
    size_t end = keyEnd(doc, static_cast<size_t>(at));
    doc.lines[static_cast<size_t>(at)] = std::move(line);
    doc.lines.erase(doc.lines.begin() + at + 1, doc.lines.begin() + static_cast<long>(end));
    return;
  }
  size_t header = firstHeader(doc);
  size_t point = header;
  while (point > 0 && blank(doc.lines[point - 1])) --point;
  // A document that starts with a table gets an empty line between the new
  // key and the table; a top-level section that ends right at the first table
  // keeps doing so, so that taking the key out again gives back the file.
  bool separate = point == 0 && header == 0 && !doc.lines.empty();
  auto it = doc.lines.insert(doc.lines.begin() + static_cast<long>(point), std::move(line));
  if (separate) doc.lines.insert(it + 1, "");
}

void delTop(TOMLDoc& doc, std::string_view key) {
  long at = topLine(doc, key);
  if (at < 0) return;
  doc.lines.erase(doc.lines.begin() + at,
                  doc.lines.begin() + static_cast<long>(keyEnd(doc, static_cast<size_t>(at))));
  // The empty line setTop put between a first key and the table the document
  // started with goes with the last key.
  if (at == 0 && doc.lines.size() >= 2 && doc.lines[0].empty() && firstHeader(doc) == 1) {
    doc.lines.erase(doc.lines.begin());
  }
}

void appendBlock(TOMLDoc& doc, const std::vector<std::string>& block) {
  while (!doc.lines.empty() && blank(doc.lines.back())) doc.lines.pop_back();
  if (!doc.lines.empty()) doc.lines.emplace_back();
  doc.lines.insert(doc.lines.end(), block.begin(), block.end());
}

std::string tomlValue(std::string_view value) {
  std::string_view v = base::trimASCII(value);
  if (v.empty()) return "";
  if (v.front() == '\'') {
    size_t close = v.find('\'', 1);
    return close == std::string_view::npos ? "" : std::string(v.substr(1, close - 1));
  }
  if (v.front() != '"') return "";
  size_t close = std::string_view::npos;
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] == '\\') {
      ++i;
    } else if (v[i] == '"') {
      close = i;
      break;
    }
  }
  if (close == std::string_view::npos) return "";
  return unquoteBasic(v.substr(1, close - 1)).value_or("");
}

namespace {

// Returns the index just after the one-line string that starts at v[i], or
// npos when it is not closed.
size_t stringEnd(std::string_view v, size_t i) {
  const char q = v[i];
  for (size_t k = i + 1; k < v.size(); ++k) {
    if (q == '"' && v[k] == '\\') {
      ++k;
    } else if (v[k] == q) {
      return k + 1;
    }
  }
  return std::string_view::npos;
}

bool bareKeyChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<std::string> tomlInlineString(std::string_view value, std::string_view key) {
  std::string_view v = base::trimASCII(value);
  if (v.empty() || v.front() != '{') return std::nullopt;
  size_t i = 1;
  auto skipBlanks = [&] {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  };
  for (;;) {
    skipBlanks();
    if (i >= v.size() || v[i] == '}') return std::nullopt;
    // The key: bare, or a string in either kind of quotes, decoded.
    std::string k;
    if (v[i] == '"' || v[i] == '\'') {
      size_t end = stringEnd(v, i);
      if (end == std::string_view::npos) return std::nullopt;
      k = tomlValue(v.substr(i, end - i));
      i = end;
    } else {
      size_t start = i;
      while (i < v.size() && bareKeyChar(v[i])) ++i;
      if (i == start) return std::nullopt;
      k.assign(v.substr(start, i - start));
    }
    skipBlanks();
    if (i >= v.size() || v[i] != '=') return std::nullopt;
    ++i;
    skipBlanks();
    if (i >= v.size() || (v[i] != '"' && v[i] != '\'')) return std::nullopt;
    size_t end = stringEnd(v, i);
    if (end == std::string_view::npos) return std::nullopt;
    if (k == key) return tomlValue(v.substr(i, end - i));
    i = end;
    skipBlanks();
    if (i >= v.size() || v[i] != ',') return std::nullopt;
    ++i;
  }
}

std::string tomlString(std::string_view text) {
  std::string json = quoteJSON(text);
  std::string out;
  out.reserve(json.size());
  for (char c : json) {
    if (c == '\'') {
      out += "\\u0027";
    } else if (c == '\x7f') {
      out += "\\u007f";
    } else {
      out += c;
    }
  }
  return out;
}

std::string tomlInline(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out = "{ ";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ", ";
    out += tomlString(pairs[i].first);
    out += " = ";
    out += tomlString(pairs[i].second);
  }
  out += " }";
  return out;
}

std::string tomlArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += tomlString(items[i]);
  }
  out += "]";
  return out;
}

base::Result<Bytes> editTOML(const Bytes& current, const TOMLEdit& edit) {
  std::string_view in = current ? std::string_view(*current) : std::string_view();
  if (isUTF16(in)) return base::Fail(base::FromSentinel(ErrUTF16));
  if (in.find('\0') != std::string_view::npos) {
    return base::Fail(base::FromSentinel(ErrNotText));
  }
  TOMLDoc doc = parseTOML(in);
  const std::string before = bytes(doc);
  if (auto st = edit(doc); !st) return base::Fail(st.error());
  std::string after = bytes(doc);
  if (after == before) return current;
  return after;
}

const RE2& tomlHeaderPattern() {
  static const RE2 re(R"re(^\s*\[\[?\s*([^\]]+?)\s*\]\]?\s*(#.*)?$)re", linePatternOptions());
  return re;
}
const RE2& tomlKeyPattern() {
  static const RE2 re(R"re(^\s*("[^"]*"|'[^']*'|[A-Za-z0-9_-]+)\s*=\s*(.*)$)re",
                      linePatternOptions());
  return re;
}

namespace {
// Build the patterns when the program starts, not on first use.
[[maybe_unused]] const bool compiledAtStart = (tomlHeaderPattern(), tomlKeyPattern(), true);
}  // namespace

}  // namespace formats
