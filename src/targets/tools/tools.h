// Path rules that several tool adapters share.
#pragma once

#include <string>
#include <vector>

#include "targets/target.h"

namespace targets {

// Path rules the adapters share with detection; each reads the environment at
// the moment it is called and never fails.

// Returns COPILOT_HOME when non-empty, else home + ".copilot".
std::string copilotHome();

// The Cline extension's marketplace identifier, the name of its folder in VS
// Code's global storage.
inline constexpr char kClineExtension[] = "saoudrizwan.claude-dev";

// Returns CLINE_DIR when non-empty, else home + ".cline".
std::string clineHome();

// Returns CLINE_DATA_DIR when non-empty, else clineHome() + "data"; elements
// are joined onto it.
std::string clineData(const std::vector<std::string>& elements = {});

// Returns CLINE_MCP_SETTINGS_PATH when non-empty, else clineData() +
// "settings" + "cline_mcp_settings.json": the MCP settings that the Cline CLI
// and the newer builds of the Cline extension share.
std::string clineMCPPath();

// Returns the file at clineMCPPath() with our servers in the shared form (URL,
// type and headers under "transport").
ConfigFile clineMCPFile();

// Returns OPENCLAW_CONFIG_PATH when non-empty (it names the file itself), else
// the state folder + "openclaw.json", where the state folder is
// OPENCLAW_STATE_DIR when non-empty, else home + ".openclaw".
std::string openclawPath();

// Returns the per-user application configuration directory + "devin".
std::string devinDir();

// Returns PI_CODING_AGENT_DIR when non-empty, else home + ".pi" + "agent";
// elements are joined onto it.
std::string piDir(const std::vector<std::string>& elements = {});

}  // namespace targets
