// Whether the terminal is known to turn OSC 8 sequences into clickable links.
#pragma once

namespace cli {

// Returns false for TERM=dumb; true when WT_SESSION, VTE_VERSION or
// KONSOLE_VERSION is non-empty, when TERM_PROGRAM is WezTerm, ghostty,
// iTerm.app or vscode, or when TERM contains "kitty"; false otherwise.
bool supportsHyperlinks();

}  // namespace cli
