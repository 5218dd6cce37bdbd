// Shared pieces of the adapter tests: catalog models, a Config with every
// option on, and a look into a JSON file written under a temporary home.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/temp_home.h"
#include "targets/target.h"

namespace testsupport {

// Returns the registry row of the tool with the ID. Stops the test program
// when no tool has that ID.
const targets::ToolSpec& registeredTool(std::string_view id);

// Returns a catalog model with the given ID that can call tools (unless
// tools is false).
targets::Model model(const std::string& id, bool tools = true);

// Returns a Config with models, web servers and services on, the keys
// "sk-hrwd-models" and "sk-hrwd-web", the given base and its MCP address, and
// no models.
targets::Config gatewayConfig(const std::string& base);

// Returns the value at keys of the home-relative JSON file as compact JSON,
// "<none>" when a key is missing, or "error: ..." when the file does not decode.
std::string jsonAt(const TempHome& h, const std::string& rel, const std::vector<std::string>& keys);

}  // namespace testsupport
