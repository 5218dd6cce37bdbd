// Unicode-aware text helpers for flags, selections and keys.
#include "base/text.h"

#include <utf8proc.h>

#include <cstdint>

namespace base {

// The result is a view into s, so s must outlive it; an empty s or one made only of white bytes
// gives an empty view.
std::string_view trimASCII(std::string_view s, std::string_view white) {
  const size_t b = s.find_first_not_of(white);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(white);
  return s.substr(b, e - b + 1);
}

size_t utf8Len(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  // The lead byte fixes the length; 0x80 to 0xC1 are continuation bytes or overlong two-byte leads
  // and give 0, and C3 A9 gives 2.
  const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  // A lead above F4 could only encode past U+10FFFF, and a sequence running past the end is
  // truncated.
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
  }
  // These second-byte bounds reject what the lead byte alone cannot; for example E0 80 80 would
  // spell U+0000 in three bytes.
  if (c == 0xE0 && b(i + 1) < 0xA0) return 0;   // overlong
  if (c == 0xED && b(i + 1) >= 0xA0) return 0;  // surrogate
  if (c == 0xF0 && b(i + 1) < 0x90) return 0;   // overlong
  if (c == 0xF4 && b(i + 1) >= 0x90) return 0;  // beyond U+10FFFF
  return n;
}

bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const size_t n = utf8Len(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The branch follows how many bits cp needs: U+00E9 is below 0x800 and becomes C3 A9.
void appendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int32_t decodeRune(std::string_view s, size_t i, size_t& len) {
  utf8proc_int32_t c = -1;
  const utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                       static_cast<utf8proc_ssize_t>(s.size() - i), &c);
  // utf8proc_iterate returns a byte count or a negative error; reporting length 1 lets callers
  // step past one bad byte and resynchronise.
  if (n <= 0) {
    len = 1;
    return -1;
  }
  len = static_cast<size_t>(n);
  return c;
}

namespace {

// Decodes the code point at s[i]; returns its length, or -1 for an invalid byte.
int decode(std::string_view s, size_t i, int32_t* cp) {
  size_t len = 0;
  *cp = decodeRune(s, i, len);
  return *cp < 0 ? -1 : static_cast<int>(len);
}

bool isSpace(int32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // U+2000 to U+200A are the spaces of fixed widths; any other code point, including -1 for a
      // bad byte, is not a space.
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Letters, marks, numbers, punctuation, symbols and the ASCII space print as
// they are; everything else is escaped.
bool isPrint(int32_t c) {
  // Apart from the ASCII space, separators, controls, format characters and unassigned code points
  // fall to the default and get escaped.
  if (c == ' ') return true;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC:
    case UTF8PROC_CATEGORY_PD:
    case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE:
    case UTF8PROC_CATEGORY_PI:
    case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM:
    case UTF8PROC_CATEGORY_SC:
    case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

void hex(std::string& out, uint32_t v, int digits) {
  static const char kDigits[] = "0123456789abcdef";
  // Writes exactly digits nibbles, most significant first and zero-padded, so v 0x7 with 2 digits
  // gives "07"; higher bits are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(v >> shift) & 0xF];
}

}  // namespace

std::string trimSpace(std::string_view s) {
  size_t start = 0;
  while (start < s.size()) {
    int32_t cp;
    int n = decode(s, start, &cp);
    // An invalid byte stops the leading trim, so bad bytes are never removed.
    if (n < 0 || !isSpace(cp)) break;
    start += static_cast<size_t>(n);
  }
  // Walk forward once more, remembering where the last non-space ends.
  size_t end = start;
  for (size_t i = start; i < s.size();) {
    int32_t cp;
    int n = decode(s, i, &cp);
    // An invalid byte counts as content, so it moves end past itself and survives even at the
    // tail.
    if (n < 0) {
      i += 1;
      end = i;
      continue;
    }
    i += static_cast<size_t>(n);
    if (!isSpace(cp)) end = i;
  }
  return std::string(s.substr(start, end - start));
}

std::string lowerFirst(std::string s) {
  // Only an ASCII capital followed by a non-capital is lowered; a one-letter string and "EOF" stay
  // as they are.
  if (s.size() > 1 && s[0] >= 'A' && s[0] <= 'Z' && !(s[1] >= 'A' && s[1] <= 'Z')) {
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  }
  return s;
}

std::string toLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    int32_t cp;
    int n = decode(s, i, &cp);
    if (n < 0) {
      // Invalid bytes are copied verbatim so the output keeps them.
      out += s[i];
      i += 1;
      continue;
    }
    // ASCII is lowered inline; other code points go through utf8proc_tolower, whose result can
    // differ in byte length from the input.
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
    } else {
      appendUTF8(out, static_cast<uint32_t>(utf8proc_tolower(cp)));
    }
    i += static_cast<size_t>(n);
  }
  return out;
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    int32_t cp;
    int n = decode(s, i, &cp);
    if (n < 0) {
      out += "\\x";
      // A lone 0xFF becomes \xff, the byte value rather than a code point.
      hex(out, static_cast<unsigned char>(s[i]), 2);
      i += 1;
      continue;
    }
    i += static_cast<size_t>(n);
    if (cp == '"' || cp == '\\') {
      out += '\\';
      out += static_cast<char>(cp);
      continue;
    }
    if (isPrint(cp)) {
      appendUTF8(out, static_cast<uint32_t>(cp));
      continue;
    }
    switch (cp) {
      case '\a':
        out += "\\a";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\v':
        out += "\\v";
        continue;
      default:
        break;
    }
    if (cp < ' ' || cp == 0x7F) {
      out += "\\x";
      hex(out, static_cast<uint32_t>(cp), 2);
    } else if (cp < 0x10000) {
      out += "\\u";
      hex(out, static_cast<uint32_t>(cp), 4);
    } else {
      out += "\\U";
      hex(out, static_cast<uint32_t>(cp), 8);
    }
  }
  out += '"';
  return out;
}

}  // namespace base
