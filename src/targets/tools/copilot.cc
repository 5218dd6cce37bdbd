// The GitHub Copilot adapter: only the web MCP servers, in the Copilot CLI's own
// file and, when VS Code is installed, in its user mcp.json.
#include "platform/env.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

std::string copilotHome() {
  return platform::GetenvNonEmpty("COPILOT_HOME").value_or(home({".copilot"}));
}

tool copilot() {
  tool t;
  t.id = "copilot";
  t.name = "GitHub Copilot";
  t.kind = KindWebOnly;
  // The Copilot CLI may be absent while the VS Code extension is present; its
  // home counts even as a plain file.
  t.detect = [] {
    if (LookPath({"copilot"})) return Detection{true, "on PATH"};
    if (exists(copilotHome()) || vscodeExtension("github.copilot")) {
      return Detection{true, "config found"};
    }
    return Detection{false, "(not found)"};
  };
  t.files = [] {
    std::vector<file> files{mcpJSON(
        platform::JoinPath({copilotHome(), "mcp-config.json"}), {"mcpServers"},
        JSON::object({{"type", JSON::str("http")}, {"tools", JSON::array({JSON::str("*")})}}),
        "url")};
    if (exists(vscodeUser())) {
      files.push_back(mcpJSON(vscodeUser({"mcp.json"}), {"servers"},
                              JSON::object({{"type", JSON::str("http")}}), "url"));
    }
    return files;
  };
  t.note = "Restart Copilot or reload VS Code to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
