// What reading and setting the environment share on every system.
#include "platform/env.h"

namespace platform {

std::optional<std::string> GetenvNonEmpty(std::string_view name) {
  auto v = Getenv(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

base::Status CheckEnvName(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) {
    return base::Fail("invalid environment variable name: " + std::string(name));
  }
  return {};
}

}  // namespace platform
