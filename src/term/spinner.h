// A spinner: a list of frames shown one after another at a fixed rate while
// background work runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "term/msg.h"
#include "term/style.h"

namespace term {

struct Spinner {
  std::vector<std::string> frames;  // shown in order, then from the start again
  std::chrono::milliseconds interval{100};
  Style style;    // the frame's style
  int frame = 0;  // index into frames
  int id = 0;     // tells this spinner's ticks from others'
  int tag = 0;    // drops ticks of an older tick chain
};

// The spinner's timer message.
struct SpinnerTickMsg {
  int id = 0;
  int tag = 0;
};

// Returns a spinner with a fresh id, the given frames and interval, at frame 0.
Spinner NewSpinner(std::vector<std::string> frames, std::chrono::milliseconds interval);

// Returns the command that posts the next SpinnerTickMsg after the interval.
// Starting it while a chain already runs is harmless: the extra tick is
// dropped by SpinnerUpdate.
Cmd SpinnerTick(const Spinner& spinner);

// Applies a message: a SpinnerTickMsg of this spinner's id and current tag
// moves to the next frame and returns the next tick; anything else (another
// spinner's tick, a stale tick) returns an empty command and changes nothing.
Cmd SpinnerUpdate(Spinner& spinner, const Msg& msg);

// Returns the current frame rendered in the spinner's style, or "(error)" when
// the frame index is outside the frame list.
std::string SpinnerView(const Spinner& spinner);

}  // namespace term
