// Small text helpers shared by every layer: UTF-8 lengths, decoding and
// encoding, ASCII and Unicode-aware trimming, lower-casing, and the
// double-quoted, escaped form used in argument error messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// The ASCII blanks: space, tab, CR, LF, form feed and vertical tab.
inline constexpr std::string_view kASCIISpace = " \t\r\n\f\v";

// Returns s without leading and trailing bytes of white (by default the ASCII
// blanks). Never fails.
std::string_view trimASCII(std::string_view s, std::string_view white = kASCIISpace);

// Returns the length (1 to 4) of the well-formed UTF-8 sequence at s[i], or 0
// when the bytes there are not one: a stray or truncated sequence, an
// overlong form, a surrogate or a value above U+10FFFF. i < s.size().
size_t utf8Len(std::string_view s, size_t i);

// Returns true iff s is well-formed UTF-8 throughout.
bool validUTF8(std::string_view s);

// Appends the UTF-8 encoding of cp, which must be at most U+10FFFF.
void appendUTF8(std::string& out, uint32_t cp);

// Returns the code point at s[i] and sets len to its byte length; a byte that
// does not start a valid sequence gives -1 with len 1. i < s.size().
int32_t decodeRune(std::string_view s, size_t i, size_t& len);

// Returns s without leading and trailing Unicode white space. Never fails.
std::string trimSpace(std::string_view s);

// Returns s with every code point mapped to its lower-case form; bytes that are
// not valid UTF-8 are kept as they are. Never fails.
std::string toLower(std::string_view s);

// Returns s with its first letter in lower case when it starts a word in
// mixed case ("No such file" becomes "no such file"; "EOF" stays), as the
// system's error texts join our lower-case ones. Never fails.
std::string lowerFirst(std::string s);

// Returns s in double quotes with backslash escapes for quotes, backslashes,
// control and other non-printable characters, and invalid UTF-8 bytes (\xNN).
// Never fails.
std::string quote(std::string_view s);

}  // namespace base
