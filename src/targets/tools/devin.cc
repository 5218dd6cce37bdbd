// The Devin Desktop adapter: only the web MCP servers, spoken over HTTP.
#include "platform/env.h"
#include "targets/paths.h"
#include "targets/shared.h"
#include "targets/tools/tools.h"

namespace targets {

// The "devin" folder under the platform config directory serves as home, as the detection location
// and as the folder of mcp_config.json.
std::string devinDir() { return platform::JoinPath({platform::ConfigDir(), "devin"}); }

ToolSpec devin() {
  ToolSpec t;
  t.id = "devin";
  t.name = "Devin Desktop";
  t.kind = KindWebOnly;
  t.locationVariables = {"XDG_CONFIG_HOME"};
  t.home = devinDir;
  t.detect = detectBy({"devin"}, [] { return std::vector<std::string>{devinDir()}; });
  // Each server is written under "mcpServers" with transport "http" and its address under "url".
  t.files = [] {
    return std::vector<ConfigFile>{
        mcpJSON(platform::JoinPath({devinDir(), "mcp_config.json"}), {"mcpServers"},
                JSON::object({{"transport", JSON::str("http")}}), "url")};
  };
  t.note = "Restart Devin Desktop to load the Harrowind web tools.";
  return t;
}

}  // namespace targets
