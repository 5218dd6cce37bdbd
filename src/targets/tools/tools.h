// The constructors of the fifteen tool adapters, one source file each: each
// returns its tool's registry row.
#pragma once

#include <string>
#include <vector>

#include "targets/target.h"

namespace targets {

ToolSpec antigravity();
ToolSpec claudeCode();
ToolSpec clineCLI();
ToolSpec clineVSCode();
ToolSpec codex();
ToolSpec copilot();
ToolSpec crush();
ToolSpec cursor();
ToolSpec devin();
ToolSpec hermes();
ToolSpec kimi();
ToolSpec openclaw();
ToolSpec opencode();
ToolSpec pi();
ToolSpec qwen();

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
file clineMCPFile();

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
