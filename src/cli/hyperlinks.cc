// The clickable-link test reads only the terminal's own environment variables.
#include "cli/hyperlinks.h"

#include <string>

#include "platform/env.h"

namespace cli {

bool supportsHyperlinks() {
  std::string term = platform::Getenv("TERM").value_or("");
  // TERM=dumb refuses links before any other check, even when one of the terminal variables below
  // is set.
  if (term == "dumb") return false;
  for (const char* name : {"WT_SESSION", "VTE_VERSION", "KONSOLE_VERSION"}) {
    if (platform::GetenvNonEmpty(name)) return true;
  }
  std::string program = platform::Getenv("TERM_PROGRAM").value_or("");
  // An exact, case-sensitive match, so "vscode" passes but "VSCode" does not.
  for (const char* known : {"WezTerm", "ghostty", "iTerm.app", "vscode"}) {
    if (program == known) return true;
  }
  // A substring test, so both "kitty" and "xterm-kitty" pass.
  return term.find("kitty") != std::string::npos;
}

}  // namespace cli
