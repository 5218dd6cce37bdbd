// Where tools keep their files: the user's home and configuration
// directories, the VS Code and XDG locations, and the detection rule that
// looks for a tool's program or directory.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "targets/target.h"

namespace targets {

// Returns the user's home directory joined with the elements.
std::string home(const std::vector<std::string>& elements = {});

// Returns true iff any of the names is found by the executable search.
bool LookPath(const std::vector<std::string>& names);

// Returns true iff a status query (following links) on path succeeds.
bool exists(const std::string& path);

// Returns a detection callback: "on PATH" when any program name is found,
// else "config found" for the first candidate directory that is a directory,
// else not found with "(not found)". dirs is called at each detection.
std::function<Detection()> detectBy(std::vector<std::string> programs,
                                    std::function<std::vector<std::string>()> dirs);

// Returns home + ".config" + elements, or XDG_CONFIG_HOME + elements when
// that is set and absolute, as OpenCode and Crush themselves look there.
std::string xdgConfig(const std::vector<std::string>& elements = {});

// Returns the VS Code user-settings directory joined with elements.
std::string vscodeUser(const std::vector<std::string>& elements = {});

// Returns true iff some entry of home/.vscode/extensions begins with prefix.
bool vscodeExtension(const std::string& prefix);

}  // namespace targets
