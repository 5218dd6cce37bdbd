// A scanner that knows just enough of JSON, TOML and YAML to tell names,
// strings, comments and the lines a value runs over, and hides what could be
// a secret. It never fails on a broken file: what it cannot place it treats
// as loose text and still hides every key-like word in it.
#include "setup/mask_file.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "base/text.h"
#include "setup/mask.h"

namespace setup {
namespace {

constexpr std::string_view kGeneric = "sk-";
constexpr size_t kMostStars = 12;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A character that may be part of a word, so that "sk-" after it does not
// start a key ("task-runner", "disk-cache").
bool wordChar(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return std::isalnum(u) || c == '-' || c == '_' || c == '.' || u >= 0x80;
}

size_t codePoints(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) {
    const size_t len = base::utf8Len(s, i);
    i += len == 0 ? 1 : len;
  }
  return n;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// One line's piece of a hidden value. A whole key on one line shows as
// maskKey shows it; anything else keeps only its key prefix.
std::string maskPiece(std::string_view s, bool whole) {
  if (s.empty()) return "";
  if (whole && s.starts_with(kGeneric) && s.find('\\') == std::string_view::npos) {
    return maskKey(s);
  }
  std::string_view prefix;
  for (std::string_view p : {std::string_view(kGatewayKeyPrefix), kGeneric}) {
    if (s.starts_with(p)) {
      prefix = p;
      break;
    }
  }
  const size_t n = codePoints(s.substr(prefix.size()));
  return std::string(prefix) + std::string(std::min(std::max<size_t>(n, 1), kMostStars), '*');
}

// Hides s whole, keeping its line ends, a carriage return before them and
// each line's leading blanks.
std::string maskRaw(std::string_view s) {
  const bool oneLine = s.find('\n') == std::string_view::npos;
  std::string out;
  size_t start = 0;
  while (true) {
    const size_t nl = s.find('\n', start);
    std::string_view line = s.substr(start, nl == std::string_view::npos ? s.npos : nl - start);
    const bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.remove_suffix(1);
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    out.append(line.substr(0, lead));
    out += maskPiece(line.substr(lead), oneLine);
    if (cr) out += '\r';
    if (nl == std::string_view::npos) break;
    out += '\n';
    start = nl + 1;
  }
  return out;
}

// YAML and TOML values that are not text.
bool plainLiteral(std::string_view s) {
  s = base::trimASCII(s);
  if (s.empty()) return true;
  static const char* const words[] = {"true", "false", "yes", "no", "on", "off", "null", "~"};
  const std::string l = lower(s);
  for (const char* w : words) {
    if (l == w) return true;
  }
  size_t i = 0;
  if (s[i] == '-' || s[i] == '+') ++i;
  bool digit = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digit = true;
    } else if (c != '_' && c != '.' && c != 'e' && c != 'E' && c != '-' && c != '+') {
      return false;
    }
  }
  return digit;
}

class Masker {
 public:
  Masker(std::string_view text, FileSyntax syntax, const Secrets& keys)
      : t_(text), syntax_(syntax), keys_(keys) {}

  std::string run() {
    switch (syntax_) {
      case FileSyntax::JSON:
        runJSON();
        break;
      case FileSyntax::TOML:
        runTOML();
        break;
      case FileSyntax::YAML:
        runYAML();
        break;
    }
    return std::move(out_);
  }

 private:
  // Returns where hiding must start in s: at one of the run's keys, a word that
  // begins with "sk-", or the value after "Bearer"; npos when nowhere.
  size_t trigger(std::string_view s) const {
    size_t best = std::string_view::npos;
    for (const std::string* key : {&keys_.models, &keys_.web}) {
      if (!key->empty()) best = std::min(best, s.find(*key));
    }
    for (size_t at = s.find(kGeneric); at != std::string_view::npos && at < best;
         at = s.find(kGeneric, at + 1)) {
      if (at == 0 || !wordChar(s[at - 1])) {
        best = at;
        break;
      }
    }
    const std::string l = lower(s);
    for (size_t at = l.find("bearer"); at != std::string::npos && at < best;
         at = l.find("bearer", at + 1)) {
      if (at > 0 && wordChar(l[at - 1])) continue;
      size_t v = at + 6;
      if (v >= l.size() || (l[v] != ' ' && l[v] != '\t')) continue;
      while (v < l.size() && (l[v] == ' ' || l[v] == '\t')) ++v;
      if (v < l.size() && !isBlank(l[v]) && l[v] != '"' && l[v] != '\'') {
        best = v;
        break;
      }
    }
    return best;
  }

  // Returns true iff s holds one of the run's keys once escapes and the breaks
  // of a continued line are taken out.
  bool holdsKey(std::string_view s) const {
    std::string squeezed;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\\' && i + 1 < s.size() && !isBlank(s[i + 1])) {
        ++i;
      } else if (isBlank(s[i]) || s[i] == '\\') {
        continue;
      }
      squeezed += s[i];
    }
    for (const std::string* key : {&keys_.models, &keys_.web}) {
      if (!key->empty() && squeezed.find(*key) != std::string::npos) return true;
    }
    return false;
  }

  // The content of a string or scalar: hidden from its trigger on, or whole
  // when it is a secret's value or holds one of our keys in another form.
  std::string maskContent(std::string_view s, bool secret) const {
    const size_t at = trigger(s);
    if (at != std::string_view::npos) {
      return std::string(s.substr(0, at)) + maskRaw(s.substr(at));
    }
    if (secret || holdsKey(s)) return maskRaw(s);
    return std::string(s);
  }

  // Text outside any value (a comment, a name, a bare word): each key-like
  // word hidden up to the next blank, each of our keys exactly.
  std::string maskLoose(std::string_view s) const {
    std::string out;
    while (true) {
      const size_t at = trigger(s);
      if (at == std::string_view::npos) break;
      size_t end = at;
      for (const std::string* key : {&keys_.models, &keys_.web}) {
        if (!key->empty() && s.substr(at, key->size()) == *key) end = at + key->size();
      }
      if (end == at) {
        while (end < s.size() && !isBlank(s[end])) ++end;
      }
      out.append(s.substr(0, at));
      out += maskPiece(s.substr(at, end - at), true);
      s.remove_prefix(end);
    }
    out.append(s);
    return out;
  }

  size_t lineEnd(size_t i) const {
    const size_t nl = t_.find('\n', i);
    return nl == std::string_view::npos ? t_.size() : nl;
  }

  // Returns true iff a comment starts at i.
  bool commentAt(size_t i) const {
    if (syntax_ == FileSyntax::JSON) {
      return t_.compare(i, 2, "//") == 0 || t_.compare(i, 2, "/*") == 0;
    }
    if (t_[i] != '#') return false;
    return syntax_ == FileSyntax::TOML || i == 0 || isBlank(t_[i - 1]);
  }

  // Writes the comment at i and returns the index after it.
  size_t comment(size_t i) {
    size_t end = lineEnd(i);
    if (syntax_ == FileSyntax::JSON && t_.compare(i, 2, "/*") == 0) {
      const size_t close = t_.find("*/", i + 2);
      end = close == std::string_view::npos ? t_.size() : close + 2;
    }
    out_ += maskLoose(t_.substr(i, end - i));
    return end;
  }

  // Returns the opening quote of a string at i, or an empty view.
  std::string_view quoteAt(size_t i) const {
    if (syntax_ == FileSyntax::TOML) {
      for (std::string_view q : {"\"\"\"", "'''"}) {
        if (t_.compare(i, 3, q) == 0) return q;
      }
    }
    if (t_[i] == '"') return "\"";
    if (t_[i] == '\'' && syntax_ != FileSyntax::JSON) return "'";
    return {};
  }

  // Writes the string at i whole, its content hidden as secret asks or
  // appended to name when it is a name; returns the index after it.
  size_t string(size_t i, bool secret, std::string* name) {
    const std::string_view q = quoteAt(i);
    const bool escapes = q[0] == '"';
    const bool multiLine = q.size() == 3 || syntax_ == FileSyntax::YAML;
    size_t j = i + q.size();
    size_t close = std::string_view::npos;
    while (j < t_.size()) {
      if (t_[j] == '\n' && !multiLine) break;
      if (escapes && t_[j] == '\\') {
        j += 2;
        continue;
      }
      if (t_.compare(j, q.size(), q) == 0) {
        // A doubled quote inside YAML's single quotes is one quote.
        if (syntax_ == FileSyntax::YAML && q == "'" && t_.compare(j + 1, 1, "'") == 0) {
          j += 2;
          continue;
        }
        close = j;
        break;
      }
      ++j;
    }
    j = std::min(j, t_.size());
    const size_t contentEnd = close == std::string_view::npos ? j : close;
    const std::string_view content = t_.substr(i + q.size(), contentEnd - i - q.size());
    out_.append(q);
    if (name) {
      name->append(content);
      out_ += maskLoose(content);
    } else {
      out_ += maskContent(content, secret);
    }
    if (close == std::string_view::npos) return contentEnd;
    out_.append(q);
    return close + q.size();
  }

  // Writes the array or table (object, flow mapping) at i up to its matching
  // close and returns the index after it. Strings of an array whose name
  // holds a secret are hidden; a table's members are judged by their names.
  size_t nested(size_t i, bool secret) {
    struct Frame {
      bool array;
      bool secret;
      bool wantName;
      std::string name;
    };
    std::vector<Frame> stack;
    const char sep = syntax_ == FileSyntax::TOML ? '=' : ':';
    const auto valueSecret = [&] {
      const Frame& f = stack.back();
      return f.array ? f.secret : isSecretName(f.name);
    };
    while (i < t_.size()) {
      const char c = t_[i];
      if (commentAt(i)) {
        i = comment(i);
      } else if (!quoteAt(i).empty() && !stack.empty()) {
        Frame& f = stack.back();
        const bool isName = !f.array && f.wantName;
        i = string(i, valueSecret(), isName ? &f.name : nullptr);
      } else if (c == '{' || c == '[') {
        const bool arraySecret = stack.empty() ? secret : valueSecret();
        stack.push_back({c == '[', arraySecret, c == '{', ""});
        out_ += c;
        ++i;
      } else if (c == '}' || c == ']') {
        out_ += c;
        ++i;
        if (!stack.empty()) stack.pop_back();
        if (stack.empty()) return i;
      } else if (stack.empty()) {
        return i;
      } else if (c == ',') {
        Frame& f = stack.back();
        if (!f.array) {
          f.wantName = true;
          f.name.clear();
        }
        out_ += c;
        ++i;
      } else if (c == sep && !stack.back().array && stack.back().wantName) {
        stack.back().wantName = false;
        out_ += c;
        ++i;
      } else if (isBlank(c)) {
        out_ += c;
        ++i;
      } else {
        // A bare word: a name, a number, or a YAML plain scalar.
        size_t end = i;
        while (end < t_.size() && !isBlank(t_[end]) &&
               std::string_view(",[]{}").find(t_[end]) == std::string_view::npos) {
          if (t_[end] == sep &&
              (end + 1 >= t_.size() || syntax_ != FileSyntax::YAML || isBlank(t_[end + 1]))) {
            break;
          }
          ++end;
        }
        end = std::max(end, i + 1);
        const std::string_view word = t_.substr(i, end - i);
        Frame& f = stack.back();
        if (!f.array && f.wantName) {
          f.name.append(word);
          out_ += maskLoose(word);
        } else if (syntax_ == FileSyntax::YAML && valueSecret() && !plainLiteral(word)) {
          out_ += maskContent(word, true);
        } else {
          out_ += maskLoose(word);
        }
        i = end;
      }
    }
    return i;
  }

  void runJSON() {
    size_t i = 0;
    while (i < t_.size()) {
      if (commentAt(i)) {
        i = comment(i);
      } else if (t_[i] == '{' || t_[i] == '[') {
        i = nested(i, false);
      } else if (t_[i] == '"') {
        i = string(i, false, nullptr);
      } else {
        out_ += t_[i++];
      }
    }
  }

  // Writes the rest of a line after a value: blanks, a comment, or anything
  // else as loose text. Returns the index of the line end.
  size_t restOfLine(size_t i) {
    const size_t end = lineEnd(i);
    while (i < end) {
      if (commentAt(i)) return comment(i);
      if (!isBlank(t_[i])) break;
      out_ += t_[i++];
    }
    out_ += maskLoose(t_.substr(i, end - i));
    return end;
  }

  void runTOML() {
    size_t i = 0;
    while (i < t_.size()) {
      while (i < t_.size() && isBlank(t_[i])) out_ += t_[i++];
      if (i >= t_.size()) break;
      const size_t end = lineEnd(i);
      if (commentAt(i) || t_[i] == '[') {
        // A comment or a table header.
        i = restOfLine(i);
        continue;
      }
      // A key: bare and quoted parts up to "=".
      std::string name;
      size_t bare = i;
      const auto flush = [&] {
        out_ += maskLoose(t_.substr(bare, i - bare));
        name.append(t_.substr(bare, i - bare));
      };
      while (i < end && t_[i] != '=') {
        if (!quoteAt(i).empty()) {
          flush();
          i = string(i, false, &name);
          bare = i;
        } else {
          ++i;
        }
      }
      flush();
      if (i >= end) continue;
      out_ += t_[i++];
      while (i < end && (t_[i] == ' ' || t_[i] == '\t')) out_ += t_[i++];
      if (i < t_.size() && !quoteAt(i).empty()) {
        i = string(i, isSecretName(name), nullptr);
      } else if (i < t_.size() && (t_[i] == '[' || t_[i] == '{')) {
        i = nested(i, isSecretName(name));
      }
      i = restOfLine(i);
    }
  }

  // The column of the first character that is not a space on the line at i.
  size_t indentAt(size_t i) const {
    size_t n = 0;
    while (i + n < t_.size() && t_[i + n] == ' ') ++n;
    return n;
  }

  bool blankLine(size_t i) const {
    const size_t end = lineEnd(i);
    return base::trimASCII(t_.substr(i, end - i)).empty();
  }

  // Returns the end of the ':' that ends a mapping key starting at i on a
  // line ending at end, or npos when the line holds no key there.
  size_t keyColon(size_t i, size_t end) const {
    size_t j = i;
    if (t_[j] == '"' || t_[j] == '\'') {
      const char q = t_[j++];
      while (j < end && t_[j] != q) j += (t_[j] == '\\' && q == '"') ? 2 : 1;
      if (j >= end) return std::string_view::npos;
      ++j;
      while (j < end && t_[j] == ' ') ++j;
      return j < end && t_[j] == ':' && (j + 1 == end || isBlank(t_[j + 1]))
                 ? j
                 : std::string_view::npos;
    }
    if (std::string_view("[{|>&*!%@`#").find(t_[j]) != std::string_view::npos) {
      return std::string_view::npos;
    }
    for (; j < end; ++j) {
      if (t_[j] == '#' && isBlank(t_[j - 1])) return std::string_view::npos;
      if (t_[j] == ':' && (j + 1 == end || isBlank(t_[j + 1]))) return j;
    }
    return std::string_view::npos;
  }

  // The end of the last line after the line ending at end that belongs to a
  // value owned at column owner: more indented, or blank between such lines.
  size_t continuation(size_t end, size_t owner) const {
    size_t last = end;
    size_t i = end;
    while (i < t_.size()) {
      const size_t next = i + 1;
      if (next >= t_.size()) break;
      const size_t nextEnd = lineEnd(next);
      if (blankLine(next)) {
        i = nextEnd;
        continue;
      }
      if (indentAt(next) <= owner) break;
      last = nextEnd;
      i = nextEnd;
    }
    return last;
  }

  void runYAML() {
    struct Owner {
      size_t column;
      std::string name;
    };
    std::vector<Owner> owners;
    size_t i = 0;
    while (i < t_.size()) {
      const size_t end = lineEnd(i);
      if (blankLine(i) || t_[i + indentAt(i)] == '#' || t_.compare(i, 3, "---") == 0 ||
          t_.compare(i, 3, "...") == 0) {
        out_ += maskLoose(t_.substr(i, end - i));
        i = end;
        if (i < t_.size()) out_ += t_[i++];
        continue;
      }
      const size_t lineStart = i;
      size_t j = i + indentAt(i);
      out_.append(t_.substr(i, j - i));
      // The dashes of sequence items, each a column further in.
      const size_t dashColumn = j - lineStart;
      bool item = false;
      while (j < end && t_[j] == '-' && (j + 1 == end || isBlank(t_[j + 1]))) {
        item = true;
        out_ += t_[j++];
        while (j < end && t_[j] == ' ') out_ += t_[j++];
      }
      while (!owners.empty() &&
             (item ? owners.back().column > dashColumn : owners.back().column >= j - lineStart)) {
        owners.pop_back();
      }
      std::string name = owners.empty() ? "" : owners.back().name;
      size_t owner = dashColumn;
      if (j < end) {
        const size_t colon = keyColon(j, end);
        if (colon != std::string_view::npos) {
          owner = j - lineStart;
          std::string key;
          if (t_[j] == '"' || t_[j] == '\'') j = string(j, false, &key);
          key.append(t_.substr(j, colon - j));
          out_ += maskLoose(t_.substr(j, colon - j));
          owners.push_back({owner, key});
          name = key;
          out_ += ':';
          j = colon + 1;
          while (j < end && t_[j] == ' ') out_ += t_[j++];
        }
      }
      const bool secret = isSecretName(name);
      if (j >= end || commentAt(j)) {
        i = restOfLine(j);
      } else if (t_[j] == '|' || t_[j] == '>') {
        i = restOfLine(j);
        const size_t blockEnd = continuation(i, owner);
        if (blockEnd > i) {
          out_ += '\n';
          out_ += maskContent(t_.substr(i + 1, blockEnd - i - 1), secret);
          i = blockEnd;
        }
      } else if (!quoteAt(j).empty()) {
        i = restOfLine(string(j, secret, nullptr));
      } else if (t_[j] == '[' || t_[j] == '{') {
        i = restOfLine(nested(j, secret));
      } else {
        // A plain scalar, up to a comment, over the more indented lines after it.
        size_t stop = j;
        while (stop < end && !(t_[stop] == '#' && isBlank(t_[stop - 1]))) ++stop;
        while (stop > j && isBlank(t_[stop - 1])) --stop;
        size_t scalarEnd = stop;
        if (stop == end || base::trimASCII(t_.substr(stop, end - stop)).empty()) {
          scalarEnd = std::max(stop, continuation(end, owner));
          if (scalarEnd == end) scalarEnd = stop;
        }
        const std::string_view scalar = t_.substr(j, scalarEnd - j);
        out_ += maskContent(scalar, secret && !plainLiteral(scalar));
        i = scalarEnd > end ? scalarEnd : restOfLine(stop);
      }
      if (i < t_.size() && t_[i] == '\n') out_ += t_[i++];
    }
  }

  std::string_view t_;
  FileSyntax syntax_;
  const Secrets& keys_;
  std::string out_;
};

}  // namespace

FileSyntax syntaxOf(std::string_view path) {
  const std::string l = lower(path);
  if (l.ends_with(".toml")) return FileSyntax::TOML;
  if (l.ends_with(".yaml") || l.ends_with(".yml")) return FileSyntax::YAML;
  return FileSyntax::JSON;
}

bool isSecretName(std::string_view name) {
  const std::string l = lower(name);
  for (const char* w : {"key", "token", "secret", "password", "authorization"}) {
    if (l.find(w) != std::string::npos) return true;
  }
  return false;
}

std::string maskFileSecrets(std::string_view text, FileSyntax syntax, const Secrets& keys) {
  return Masker(text, syntax, keys).run();
}

}  // namespace setup
