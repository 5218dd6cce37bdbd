// Secrets in a whole configuration file hidden for showing it, as a dry run's
// diffs do: ours, older keys, other services' tokens and passwords alike.
#pragma once

#include <string>
#include <string_view>

#include "setup/mask.h"

namespace setup {

// How a configuration file is written, which decides where its strings,
// names and comments are.
enum class FileSyntax { JSON, TOML, YAML };

// Returns the syntax of the file at path by its name: ".toml" is TOML,
// ".yaml" and ".yml" are YAML, anything else JSON (with comments).
FileSyntax syntaxOf(std::string_view path);

// Returns true iff a member or line of this name holds a secret: the name
// holds "key", "token", "secret", "password" or "authorization", in any
// letter case.
bool isSecretName(std::string_view name);

// Returns text with every secret hidden, line ends and the indentation of
// every line kept, so that a diff of two hidden texts shows the same lines a
// diff of the texts would. Hidden are: the keys however the file escapes
// them, every word that begins with "sk-" and every value after "Bearer", up
// to the end of the string or scalar that holds it (across continued lines),
// and every text value of a member, line or list whose name says it holds a
// secret (isSecretName). A hidden value that begins with "sk-" on one line
// shows as maskKey shows it; any other shows its key prefix, if any, and
// only "*". Numbers, booleans and null stay as they are. Never fails.
std::string maskFileSecrets(std::string_view text, FileSyntax syntax, const Secrets& keys = {});

}  // namespace setup
