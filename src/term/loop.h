// The program loop: raw terminal, input decoding, redraws and commands. The
// application is a model with an update and a view function; all its state is
// touched only on the loop's thread, inside those callbacks.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "base/error.h"
#include "term/msg.h"

namespace term {

// The loop ended through an Interrupt command (raw mode turns Ctrl+C into a
// key, so the application decides what it means).
inline constexpr base::Sentinel ErrInterrupted{"program was interrupted"};

// The application. update and view are called only on the loop's thread.
struct Program {
  // Called once before the first drawing; its command runs at once. May be empty.
  std::function<Cmd()> init;
  // Called with every message: keys, mouse, window size, timer messages and
  // the results of background work. Returns the next command (may be empty).
  std::function<Cmd(const Msg&)> update;
  // Returns the whole screen: rows separated by "\n", each may hold SGR and
  // OSC 8 escape sequences (style.h). Rows beyond the terminal's height are
  // dropped and rows are cut at its width. Called after every update.
  std::function<std::string()> view;
};

enum class MouseMode {
  Off,
  CellMotion,  // presses, releases, wheel, and motion while a button is held
  AllMotion,   // also motion with no button held
};

struct LoopOptions {
  bool altScreen = true;                     // draw on the alternate screen
  MouseMode mouse = MouseMode::CellMotion;   // SGR mouse coordinates
  bool bracketedPaste = true;                // deliver pastes as one KeyMsg
  bool hideCursor = true;                    // the application draws its own cursor
  std::chrono::milliseconds escTimeout{50};  // a lone ESC after this long is the Esc key
  // Called on the loop's thread when the loop ends, before it waits for
  // background work still running: the place to cancel that work. May be empty.
  std::function<void()> onEnd;
};

// Runs the program in the terminal on standard input and output until a Quit
// or Interrupt command. Puts the terminal into raw mode and restores it on
// every way out: return, error, and SIGINT, SIGTERM or a crash signal (these
// restore the terminal and then end the process as the signal would have).
// Sends a WindowSizeMsg first, then delivers input as it comes. Redraws only
// rows that changed. Before returning it calls options.onEnd and then waits for
// background work still running (its results are dropped), so that work
// should observe a cancellation that onEnd triggers.
// Returns success after Quit; ErrInterrupted after Interrupt; another error
// when the terminal cannot be set up (not a terminal) or fails.
base::Status RunLoop(const Program& program, const LoopOptions& options = {});

}  // namespace term
