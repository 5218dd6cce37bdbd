// Small text helpers of the front end: Unicode-aware trimming and lower-casing,
// and the double-quoted, escaped form used in argument error messages.
#pragma once

#include <string>
#include <string_view>

namespace base {

// Returns s without leading and trailing Unicode white space. Never fails.
std::string trimSpace(std::string_view s);

// Returns s with every code point mapped to its lower-case form; bytes that are
// not valid UTF-8 are kept as they are. Never fails.
std::string toLower(std::string_view s);

// Returns s in double quotes with backslash escapes for quotes, backslashes,
// control and other non-printable characters, and invalid UTF-8 bytes (\xNN).
// Never fails.
std::string quote(std::string_view s);

}  // namespace base
