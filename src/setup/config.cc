// Builds the starting Config of an install so that every front end writes the
// same addresses and the same defaults.
#include "setup/config.h"

namespace setup {

std::string mcpURL(const std::string& base) { return base + "/v1/mcp"; }

targets::Config newConfig(const std::string& base) {
  targets::Config cfg;
  cfg.APIBase = base;
  cfg.MCPURL = mcpURL(base);
  cfg.AddModels = true;
  cfg.AddWeb = true;
  cfg.AutoUpdate = true;
  cfg.AddServices = true;
  return cfg;
}

}  // namespace setup
