// The Antigravity adapter: only the web MCP servers, in the shared Gemini
// config and, when Antigravity's own folder exists, there too.
#include "platform/env.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

ToolSpec antigravity() {
  ToolSpec t;
  t.id = "antigravity";
  t.name = "Antigravity";
  t.kind = KindWebOnly;
  t.locationVariables = {};
  t.home = [] { return home({".gemini"}); };
  t.detect = detectBy({"antigravity"}, [] {
    return std::vector<std::string>{home({".gemini", "antigravity"}),
                                    home({".gemini", "antigravity-cli"})};
  });
  t.files = [] {
    std::vector<ConfigFile> files{mcpJSON(home({".gemini", "config", "mcp_config.json"}),
                                          {"mcpServers"}, JSON::object(), "serverUrl")};
    if (exists(home({".gemini", "antigravity"}))) {
      files.push_back(mcpJSON(home({".gemini", "antigravity", "mcp_config.json"}), {"mcpServers"},
                              JSON::object(), "serverUrl"));
    }
    return files;
  };
  t.note = "Restart Antigravity to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
