// The Config a fresh install starts from, built in one place for batch mode,
// the wizard and the refresh.
#pragma once

#include <string>

#include "targets/target.h"

namespace setup {

// Returns the MCP address of a cleaned API base: base + "/v1/mcp".
std::string mcpURL(const std::string& base);

// Returns the shared Config of a fresh install against base: models, web
// servers, automatic updates and services on, no keys and no models yet.
targets::Config newConfig(const std::string& base);

}  // namespace setup
