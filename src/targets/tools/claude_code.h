// The Claude Code adapter's paths and its slot-ownership test, which the
// Cline CLI adapter shares.
#pragma once

#include <string>
#include <string_view>

namespace targets {

// Returns true iff the saved endpoint belongs to the gateway: baseURL contains
// "harrowind", or key begins with "sk-hrwd" (the gateway key prefix without
// its final hyphen). Both tests are case-sensitive; pass "" for a missing or
// non-text value.
bool ownsSlot(std::string_view baseURL, std::string_view key);

// Returns CLAUDE_CONFIG_DIR when non-empty, else home + ".claude". Read at
// each call.
std::string claudeDir();

// Returns CLAUDE_CONFIG_DIR + ".claude.json" when that variable is non-empty,
// else home + ".claude.json" (next to the ".claude" directory). Read at each
// call.
std::string claudeJSON();

}  // namespace targets
