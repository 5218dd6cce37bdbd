// The registry of every tool the program can configure, and the detection
// rules and path helpers that several adapters share.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "targets/target.h"

namespace targets {

// Returns the fifteen registered tools in registration order (ascending ID).
// Built on first use and never changed afterwards.
const std::vector<Target>& All();

// Returns a detection callback: "on PATH" when any program name is found,
// else "config found" for the first candidate directory that is a directory,
// else not found with "(not found)". dirs is called at each detection.
std::function<Detection()> detectBy(std::vector<std::string> programs,
                                    std::function<std::vector<std::string>()> dirs);

// Returns home + ".config" + elements (XDG_CONFIG_HOME when set and absolute
// off Windows, as OpenCode and Crush themselves look there).
std::string xdgConfig(const std::vector<std::string>& elements = {});

// Returns the VS Code user-settings directory joined with elements.
std::string vscodeUser(const std::vector<std::string>& elements = {});

// Returns true iff some entry of home/.vscode/extensions begins with prefix.
bool vscodeExtension(const std::string& prefix);

}  // namespace targets
