// The controlling terminal on standard input and output: raw mode with
// guaranteed restoring, the window size, and waiting for input.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace platform {

struct TermSize {
  int width = 0;
  int height = 0;
};

// Returns the terminal's size in cells, or an error when standard output (and
// then standard input) is not a terminal or reports no size.
base::Result<TermSize> TerminalSize();

// Saves the terminal's settings, switches standard input to raw mode and
// writes `enter` (escape sequences that set the screen up). Until
// TerminalStop, SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) write `leave`, restore the saved
// settings and then end the process as the signal would have; SIGWINCH is
// reported by WaitInput. Fails when standard input is not a terminal or the
// settings cannot be changed (nothing is changed then).
base::Status TerminalStart(std::string_view enter, std::string_view leave);

// Writes the `leave` text given to TerminalStart, restores the saved settings
// and the previous signal handlers. Does nothing when the terminal was not
// started (so it is safe to call twice).
void TerminalStop();

// What WaitInput saw.
struct InputEvent {
  std::string bytes;     // what was read from standard input (may be empty)
  bool resized = false;  // the window size changed since the last call
  bool woken = false;    // TerminalWake was called since the last call
  bool closed = false;   // standard input reached its end or failed
};

// Waits up to timeout_ms milliseconds (negative: without limit) for input, a
// window-size change or a wake-up, and returns what happened; everything
// false and empty means the time ran out. Fails only on an unexpected error
// of the wait itself.
base::Result<InputEvent> WaitInput(int timeout_ms);

// Makes a WaitInput in progress (or the next one) return with woken set.
// Safe to call from any thread.
void TerminalWake();

// Returns true iff the terminal's text is UTF-8: off Windows, when the
// locale's character set (LC_ALL, LC_CTYPE, LANG) is UTF-8; on Windows always,
// since TerminalStart switches the console to UTF-8.
bool TerminalUtf8();

// Writes all of the text to standard output. Fails when the write fails.
base::Status TerminalWrite(std::string_view text);

}  // namespace platform
