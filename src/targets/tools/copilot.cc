// The GitHub Copilot adapter: only the web MCP servers, in the Copilot CLI's own
// file and, when VS Code is installed, in its user mcp.json.
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

namespace {

// VS Code is there when its user folder holds anything besides the Cline
// extension's storage: our own Cline setup creates that folder, perhaps earlier
// in this very run, on machines that have no VS Code at all, while VS Code
// itself always leaves more (its own global storage files, settings, history).
bool vscodePresent() {
  auto names = platform::CurrentEnv().listDir(vscodeUser());
  if (!names) return false;
  if (names->size() != 1 || names->front() != "globalStorage") return true;
  auto storage = platform::CurrentEnv().listDir(vscodeUser({"globalStorage"}));
  return !storage || storage->size() != 1 || storage->front() != kClineExtension;
}

}  // namespace

std::string copilotHome() {
  return platform::GetenvNonEmpty("COPILOT_HOME").value_or(home({".copilot"}));
}

ToolSpec copilot() {
  ToolSpec t;
  t.id = "copilot";
  t.name = "GitHub Copilot";
  t.kind = KindWebOnly;
  t.locationVariables = {"COPILOT_HOME", "XDG_CONFIG_HOME"};
  t.home = copilotHome;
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
    std::vector<ConfigFile> files{mcpJSON(
        platform::JoinPath({copilotHome(), "mcp-config.json"}), {"mcpServers"},
        JSON::object({{"type", JSON::str("http")}, {"tools", JSON::array({JSON::str("*")})}}),
        "url")};
    if (vscodePresent()) {
      files.push_back(mcpJSON(vscodeUser({"mcp.json"}), {"servers"},
                              JSON::object({{"type", JSON::str("http")}}), "url"));
    }
    return files;
  };
  t.note = "Restart Copilot or reload VS Code to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
