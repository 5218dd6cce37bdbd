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

// Returns the configuration root that OpenCode and Crush read, on every
// system: XDG_CONFIG_HOME when set and absolute (the tools treat a relative
// one as unset), else home + ".config".
std::string xdgConfigRoot();

// Returns xdgConfigRoot() + elements.
std::string xdgConfig(const std::vector<std::string>& elements = {});

// Returns Hermes Agent's home directory: HERMES_HOME when set and non-empty;
// else on Windows the LOCALAPPDATA folder + "hermes", elsewhere home +
// ".hermes", where Hermes Agent itself looks on Linux and macOS.
std::string hermesHome();

// Returns the VS Code user-settings directory joined with elements.
std::string vscodeUser(const std::vector<std::string>& elements = {});

// Returns true iff some entry of home/.vscode/extensions begins with prefix.
bool vscodeExtension(const std::string& prefix);

}  // namespace targets
