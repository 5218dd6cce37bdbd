// The Cline for VS Code adapter: only the web MCP servers, in the extension's
// own MCP settings file, which older builds read, and in the settings file it
// shares with the Cline CLI, which newer builds read (they take the old file
// over only once). Model providers stay the user's to add.
#include "platform/env.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

ToolSpec clineVSCode() {
  ToolSpec t;
  t.id = "cline-vscode";
  t.name = "Cline for VS Code";
  t.kind = KindWebOnly;
  t.locationVariables = {"XDG_CONFIG_HOME", "CLINE_DIR", "CLINE_DATA_DIR",
                         "CLINE_MCP_SETTINGS_PATH"};
  t.home = [] { return vscodeUser({"globalStorage", kClineExtension}); };
  // The extension has no program of its own: its global storage or its
  // installed folder is the sign.
  t.detect = [] {
    if (exists(vscodeUser({"globalStorage", kClineExtension})) ||
        vscodeExtension(std::string(kClineExtension) + "-")) {
      return Detection{true, "extension found"};
    }
    return Detection{false, "(not found)"};
  };
  t.files = [] {
    return std::vector<ConfigFile>{
        mcpJSON(
            vscodeUser({"globalStorage", kClineExtension, "settings", "cline_mcp_settings.json"}),
            {"mcpServers"},
            JSON::object({{"autoApprove", JSON::array()},
                          {"disabled", JSON::flag(false)},
                          {"type", JSON::str("streamableHttp")}}),
            ""),
        clineMCPFile(),
    };
  };
  t.note =
      "The extension keeps its model providers in its own settings, so add Harrowind models there "
      "by hand: https://docs.harrowind.com/tools/cline-vscode";
  return t;
}

}  // namespace targets
