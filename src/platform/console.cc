// What both systems share of the console test: telling an MSYS or Cygwin
// terminal's pipe by its name.
#include "platform/console.h"

namespace platform {

bool IsMsysPtyPipeName(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) name.remove_prefix(1);
  std::string_view rest;
  if (name.starts_with("msys-")) {
    rest = name.substr(5);
  } else if (name.starts_with("cygwin-")) {
    rest = name.substr(7);
  } else {
    return false;
  }
  const size_t pty = rest.find("-pty");
  if (pty == std::string_view::npos || pty == 0) return false;
  const std::string_view after = rest.substr(pty + 4);
  return !after.empty() && after[0] >= '0' && after[0] <= '9';
}

}  // namespace platform
