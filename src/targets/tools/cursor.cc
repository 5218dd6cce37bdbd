// The Cursor adapter: only the web MCP servers, in Cursor's mcp.json.
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

ToolSpec cursor() {
  ToolSpec t;
  t.id = "cursor";
  t.name = "Cursor";
  t.kind = KindWebOnly;
  t.locationVariables = {};
  t.home = [] { return home({".cursor"}); };
  t.detect = detectBy({"cursor"}, [] { return std::vector<std::string>{home({".cursor"})}; });
  t.files = [] {
    return std::vector<ConfigFile>{
        mcpJSON(home({".cursor", "mcp.json"}), {"mcpServers"}, JSON::object(), "url")};
  };
  t.note = "Open Cursor Settings, then MCP, and turn on harrowind if it is off.";
  return t;
}

}  // namespace targets
