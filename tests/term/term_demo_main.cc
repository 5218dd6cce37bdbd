// A tiny program on the terminal layer for the end-to-end tests: it shows the
// last key, mouse event, size, a masked text input, a spinner, a timer and a
// background result, so that a test can drive it in tmux and read the screen.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "term/loop.h"
#include "term/spinner.h"
#include "term/textinput.h"
#include "term/width.h"

namespace {

// Carries the result of the background job back to Update.
struct WorkDone {
  std::string text;
};
// An empty message that the timer command delivers later.
struct TimerFired {};

// The model that Update changes and View prints; "-" stands in each field until its first event.
struct Demo {
  int width = 0, height = 0;
  std::string key = "-";
  std::string mouse = "-";
  std::string worker = "-";
  std::string timer = "-";
  // Update drops spinner ticks while this is false, so the tick chain ends once the work has
  // reported back.
  bool working = false;
  // An eight-character limit with password echo, which the loop test types past.
  term::TextInput input = term::NewTextInput(8, term::EchoMode::Password);
  term::Spinner spinner = term::NewSpinner({"|", "/", "-", "\\"}, std::chrono::milliseconds(100));
};

// These names must match the strings the loop test waits for on screen.
const char* ButtonName(term::MouseButton b) {
  switch (b) {
    case term::MouseButton::Left:
      return "left";
    case term::MouseButton::Middle:
      return "middle";
    case term::MouseButton::Right:
      return "right";
    case term::MouseButton::WheelUp:
      return "wheelup";
    case term::MouseButton::WheelDown:
      return "wheeldown";
    case term::MouseButton::WheelLeft:
      return "wheelleft";
    case term::MouseButton::WheelRight:
      return "wheelright";
    case term::MouseButton::None:
      return "none";
  }
  return "?";
}

const char* ActionName(term::MouseAction a) {
  switch (a) {
    case term::MouseAction::Press:
      return "press";
    case term::MouseAction::Release:
      return "release";
    case term::MouseAction::Motion:
      return "motion";
  }
  return "?";
}

// Messages are tried type by type with keys last. Size, mouse, work and timer messages only store
// state and return no command. Ticks go to the spinner only while working.
term::Cmd Update(Demo& d, const term::Msg& msg) {
  if (const auto* size = term::AsMsg<term::WindowSizeMsg>(msg)) {
    d.width = size->width;
    d.height = size->height;
    return {};
  }
  if (const auto* m = term::AsMsg<term::MouseMsg>(msg)) {
    d.mouse = std::to_string(m->x) + "," + std::to_string(m->y) + " " + ButtonName(m->button) +
              " " + ActionName(m->action);
    return {};
  }
  if (const auto* w = term::AsMsg<WorkDone>(msg)) {
    d.worker = w->text;
    d.working = false;
    return {};
  }
  if (term::AsMsg<TimerFired>(msg) != nullptr) {
    d.timer = "fired";
    return {};
  }
  if (term::AsMsg<term::SpinnerTickMsg>(msg) != nullptr) {
    if (!d.working) return {};
    return term::SpinnerUpdate(d.spinner, msg);
  }
  const auto* k = term::AsMsg<term::KeyMsg>(msg);
  if (k == nullptr) return {};
  // The key line is set before any dispatch, so keys typed into the input show up too.
  d.key = "[" + k->Name() + "]" + (k->paste ? " (paste)" : "");
  std::string name = k->Name();
  // ctrl+c is checked before focus, so it interrupts even while the input has focus.
  if (name == "ctrl+c") return term::Interrupt();
  // While focused, esc and tab only blur and every other key goes to the input, so q, t and w are
  // typed as text.
  if (d.input.focused) {
    if (name == "esc" || name == "tab") {
      term::Blur(d.input);
      return {};
    }
    return term::InputUpdate(d.input, msg);
  }
  if (name == "q") return term::Quit();
  if (name == "tab") return term::Focus(d.input);
  // t delivers TimerFired after 200 ms; w starts the spinner's tick chain and a job that sleeps
  // 300 ms off the loop and returns WorkDone.
  if (name == "t") return term::After(std::chrono::milliseconds(200), TimerFired{});
  if (name == "w") {
    d.working = true;
    d.worker = "running";
    // Batch issues both commands from one key, so the spinner turns while the job runs.
    return term::Batch({term::SpinnerTick(d.spinner), term::Run([] {
                          std::this_thread::sleep_for(std::chrono::milliseconds(300));
                          return term::Msg(WorkDone{"done"});
                        })});
  }
  return {};
}

// One line per field; the loop test waits for these exact substrings.
std::string View(const Demo& d) {
  std::string s;
  s += "term demo\n";
  s += "size: " + std::to_string(d.width) + "x" + std::to_string(d.height) + "\n";
  s += "key: " + d.key + "\n";
  s += "mouse: " + d.mouse + "\n";
  s += "input: [" + term::InputView(d.input) + "] value=" + term::InputValue(d.input) + "\n";
  s += "spinner: " + (d.working ? term::SpinnerView(d.spinner) : std::string("idle")) + "\n";
  s += "worker: " + d.worker + "\n";
  s += "timer: " + d.timer + "\n";
  // A fixed probe of the width code: two wide characters give 4.
  s += "wide: " + std::to_string(term::Width("日本")) + "\n";
  return s;
}

}  // namespace

// The lambdas hold the demo by reference, so it must outlive RunLoop.
int main() {
  Demo demo;
  // The mask is set after NewTextInput, so the view shows '*' for each character.
  demo.input.mask = U'*';
  term::Program program;
  program.update = [&demo](const term::Msg& m) { return Update(demo, m); };
  program.view = [&demo] { return View(demo); };
  base::Status st = term::RunLoop(program);
  if (!st) {
    bool interrupted = base::Is(st.error(), term::ErrInterrupted);
    std::printf("result: %s\n", interrupted ? "interrupted" : st.error().Message().c_str());
    // An interrupt exits with 130, the shell status for a SIGINT death, and any other error exits
    // with 1 after printing its message.
    return interrupted ? 130 : 1;
  }
  std::printf("result: ok\n");
  return 0;
}
