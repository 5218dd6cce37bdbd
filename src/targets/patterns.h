// The four text patterns compiled once at start-up and shared by the editors.
#pragma once

#include <re2/re2.h>

namespace targets {

// A TOML table header; group 1 is the dotted name.
const RE2& tomlHeaderPattern();
// A TOML key line; group 1 the key, group 2 the rest of the line.
const RE2& tomlKeyPattern();
// The first bearer token in a text; group 1 is the token.
const RE2& bearerPattern();
// A YAML mapping line; group 1 indentation, group 2 key, group 3 value (may be absent).
const RE2& yamlKeyPattern();

}  // namespace targets
