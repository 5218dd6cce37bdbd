// Masking and redaction of keys, counted in code points so that a key with
// non-ASCII characters is hidden just as well as a plain one.
#include "setup/mask.h"

#include <utf8proc.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace setup {

namespace {

constexpr std::string_view kGenericKeyPrefix = "sk-";
// The reveal animation picks one of these glyphs for each unsettled star by the star's index in
// the whole masked string, so a given position shows the same glyph in every frame.
constexpr std::string_view kGlyphs = "#%@+?=~";
constexpr char kMask = '*';

// bytes is a view into the string that was split, so that string must outlive the Piece.
struct Piece {
  std::string_view bytes;
  utf8proc_int32_t cp;  // -1 for a byte that is not valid UTF-8
};

// Splits s into code points; an invalid byte counts as one character of its own.
std::vector<Piece> codePoints(std::string_view s) {
  std::vector<Piece> out;
  size_t i = 0;
  while (i < s.size()) {
    utf8proc_int32_t cp = -1;
    // A negative return means an invalid sequence; taking one byte then still moves i forward, so
    // the loop always ends.
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                              static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
    size_t len = n > 0 ? static_cast<size_t>(n) : 1;
    out.push_back({s.substr(i, len), n > 0 ? cp : -1});
    i += len;
  }
  return out;
}

// Invalid bytes (cp -1) never count as control characters, so they pass through unchanged.
bool isControl(utf8proc_int32_t cp) {
  return cp >= 0 && utf8proc_category(cp) == UTF8PROC_CATEGORY_CC;
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // An empty key returns text unchanged; this is how safeLine skips absent keys.
  if (from.empty()) return text;
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out.append(to);
    start = at + from.size();
  }
  out.append(text, start, std::string::npos);
  return out;
}

}  // namespace

std::string maskKey(std::string_view key) {
  std::string_view prefix;
  // The gateway prefix is tried first because it also starts with "sk-"; in the other order only
  // "sk-" would stay readable.
  for (std::string_view p : {std::string_view(kGatewayKeyPrefix), kGenericKeyPrefix}) {
    if (key.substr(0, p.size()) == p) {
      prefix = p;
      break;
    }
  }
  std::vector<Piece> rest = codePoints(key.substr(prefix.size()));
  const size_t n = rest.size();
  std::string out(prefix);
  // For example, "sk-abcdef" leaves 6 code points after the prefix and gives "sk-******".
  if (n <= 8) return out.append(n, kMask);
  for (size_t i = 0; i < 4; ++i) out.append(rest[i].bytes);
  // A rest of 10 code points gives 4 + 2 stars + 4, and a rest of 30 gives 4 + 12 stars + 4, so
  // long keys never reveal their length.
  out.append(std::min<size_t>(n - 8, 12), kMask);
  for (size_t i = n - 4; i < n; ++i) out.append(rest[i].bytes);
  return out;
}

std::string maskFrame(std::string_view key, int frame) {
  std::string masked = maskKey(key);
  // A negative frame makes settled zero or less, so every star shows as a glyph.
  if (frame >= 10) return masked;
  std::vector<Piece> chars = codePoints(masked);
  const long long total = std::count_if(chars.begin(), chars.end(), [](const Piece& p) {
    return p.bytes.size() == 1 && p.bytes[0] == kMask;
  });
  // With 12 stars at frame 5, the first 60 / 10 = 6 stars are settled.
  const long long settled = static_cast<long long>(frame) * total / 10;
  std::string out;
  long long j = 0;
  for (size_t k = 0; k < chars.size(); ++k) {
    const Piece& p = chars[k];
    if (p.bytes.size() != 1 || p.bytes[0] != kMask) {
      out.append(p.bytes);
    } else {
      out.push_back(j < settled ? kMask : kGlyphs[k % kGlyphs.size()]);
      ++j;
    }
  }
  return out;
}

std::string safeLine(std::string_view text, const Secrets& keys) {
  std::string redacted(text);
  // The models key is replaced before the web key, and each replacement scans left to right
  // without overlap.
  redacted = replaceAll(std::move(redacted), keys.models, "[redacted]");
  redacted = replaceAll(std::move(redacted), keys.web, "[redacted]");

  std::string out;
  bool pendingSpace = false;
  for (const Piece& p : codePoints(redacted)) {
    if (isControl(p.cp)) {
      // A space is only queued after visible output, and it is only written before the next
      // visible piece, so leading and trailing control runs vanish and an inner run becomes one
      // space.
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out.push_back(' ');
    pendingSpace = false;
    out.append(p.bytes);
  }
  return out;
}

base::Error safeError(const base::Error& err, const Secrets& keys) {
  base::Error out = err;
  out.message.clear();
  std::string_view rest = err.message;
  // Splitting on '\n' first keeps the line breaks, which safeLine on its own would turn into
  // spaces.
  while (true) {
    const size_t end = rest.find('\n');
    out.message += safeLine(rest.substr(0, end), keys);
    if (end == std::string_view::npos) break;
    out.message += '\n';
    rest.remove_prefix(end + 1);
  }
  // Each cause is redacted recursively while its identity is kept.
  for (base::Error& cause : out.causes) cause = safeError(cause, keys);
  return out;
}

std::string maskSecrets(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // Each word ends at white space or a quote; the text between matches is copied as it is.
    size_t at = text.find("sk-", i);
    if (at == std::string_view::npos) break;
    out.append(text.substr(i, at - i));
    size_t end = at;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
           text[end] != '\r' && text[end] != '"' && text[end] != '\'') {
      ++end;
    }
    out += maskKey(text.substr(at, end - at));
    i = end;
  }
  out.append(text.substr(i));
  return out;
}

std::string safeDiffLine(std::string_view line, const Secrets& keys) {
  // A word that may be a key starts after a character that cannot be part of
  // one, so that "task-runner" stays as it is.
  const auto wordStart = [&](size_t at) {
    if (at == 0) return true;
    const unsigned char c = static_cast<unsigned char>(line[at - 1]);
    return !(std::isalnum(c) || c == '-' || c == '_' || c == '.' || c >= 0x80);
  };
  const auto wordEnd = [](char c) {
    return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == ',' || c == ';' || c == '}' ||
           c == ']' || c == ')' || c == '>' || c == '\r' || c == '\n' || c == '#';
  };
  std::string masked;
  size_t i = 0;
  while (i < line.size()) {
    bool done = false;
    // At each position the run's own keys are matched first, exactly by length, so characters
    // after a key stay in clear.
    for (const std::string* key : {&keys.models, &keys.web}) {
      if (!key->empty() && line.substr(i, key->size()) == *key) {
        masked += maskKey(*key);
        i += key->size();
        done = true;
        break;
      }
    }
    if (done) continue;
    // In "task-runner" the "sk-" follows 'a', so wordStart is false and the byte is copied
    // unchanged.
    if (line.substr(i, kGenericKeyPrefix.size()) == kGenericKeyPrefix && wordStart(i)) {
      size_t end = i;
      while (end < line.size() && !wordEnd(line[end])) ++end;
      masked += maskKey(line.substr(i, end - i));
      i = end;
      continue;
    }
    // Bytes are copied one at a time, so multibyte characters come through intact.
    masked += line[i++];
  }

  std::string out;
  const std::vector<Piece> pieces = codePoints(masked);
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    // A trailing '\r' is kept so that CRLF lines still apply; every other control character
    // becomes '?', keeping one column per character.
    const bool kept = p.cp == '\t' || (p.cp == '\r' && k + 1 == pieces.size());
    if (isControl(p.cp) && !kept) {
      out += '?';
    } else {
      out.append(p.bytes);
    }
  }
  return out;
}

}  // namespace setup
