// A tiny program on the terminal layer for the end-to-end tests: it shows the
// last key, mouse event, size, a masked text input, a spinner, a timer and a
// background result, so that a test can drive it in tmux and read the screen.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ui/loop.h"
#include "ui/spinner.h"
#include "ui/textinput.h"
#include "ui/width.h"

namespace {

// The background job posts WorkDone when its sleep ends. TimerFired is the message After delivers.
struct WorkDone {
  std::string text;
};
struct TimerFired {};

// The Demo holds everything the view prints; "-" means no value has been received yet. The input
// echoes in password mode, and the spinner's four frames are given a 100 ms interval.
struct Demo {
  int width = 0, height = 0;
  std::string key = "-";
  std::string mouse = "-";
  std::string worker = "-";
  std::string timer = "-";
  bool working = false;
  ui::TextInput input = ui::NewTextInput(8, ui::EchoMode::Password);
  ui::Spinner spinner = ui::NewSpinner({"|", "/", "-", "\\"}, std::chrono::milliseconds(100));
};

// These names appear on the "mouse:" line so a test can match them as text.
const char* ButtonName(ui::MouseButton b) {
  switch (b) {
    case ui::MouseButton::Left:
      return "left";
    case ui::MouseButton::Middle:
      return "middle";
    case ui::MouseButton::Right:
      return "right";
    case ui::MouseButton::WheelUp:
      return "wheelup";
    case ui::MouseButton::WheelDown:
      return "wheeldown";
    case ui::MouseButton::WheelLeft:
      return "wheelleft";
    case ui::MouseButton::WheelRight:
      return "wheelright";
    case ui::MouseButton::None:
      return "none";
  }
  return "?";
}

const char* ActionName(ui::MouseAction a) {
  switch (a) {
    case ui::MouseAction::Press:
      return "press";
    case ui::MouseAction::Release:
      return "release";
    case ui::MouseAction::Motion:
      return "motion";
  }
  return "?";
}

// Size, mouse, work and timer messages each set their own field and return no command. Every key
// is recorded before it is routed anywhere.
ui::Cmd Update(Demo& d, const ui::Msg& msg) {
  if (const auto* size = ui::AsMsg<ui::WindowSizeMsg>(msg)) {
    d.width = size->width;
    d.height = size->height;
    return {};
  }
  if (const auto* m = ui::AsMsg<ui::MouseMsg>(msg)) {
    d.mouse = std::to_string(m->x) + "," + std::to_string(m->y) + " " + ButtonName(m->button) +
              " " + ActionName(m->action);
    return {};
  }
  if (const auto* w = ui::AsMsg<WorkDone>(msg)) {
    d.worker = w->text;
    d.working = false;
    return {};
  }
  if (ui::AsMsg<TimerFired>(msg) != nullptr) {
    d.timer = "fired";
    return {};
  }
  if (ui::AsMsg<ui::SpinnerTickMsg>(msg) != nullptr) {
    // While idle, a tick is dropped and no command is returned, so the spinner does not advance.
    if (!d.working) return {};
    return ui::SpinnerUpdate(d.spinner, msg);
  }
  const auto* k = ui::AsMsg<ui::KeyMsg>(msg);
  if (k == nullptr) return {};
  d.key = "[" + k->Name() + "]" + (k->paste ? " (paste)" : "");
  std::string name = k->Name();
  // Ctrl+C is checked before the input, so it interrupts even while typing.
  if (name == "ctrl+c") return ui::Interrupt();
  // While the input has focus, Esc and Tab leave it. Every other key edits it, so "q", "t" and "w"
  // are typed rather than acted on.
  if (d.input.focused) {
    if (name == "esc" || name == "tab") {
      ui::Blur(d.input);
      return {};
    }
    return ui::InputUpdate(d.input, msg);
  }
  if (name == "q") return ui::Quit();
  if (name == "tab") return ui::Focus(d.input);
  // After posts TimerFired 200 ms later, and the timer line then reads "fired".
  if (name == "t") return ui::After(std::chrono::milliseconds(200), TimerFired{});
  if (name == "w") {
    d.working = true;
    d.worker = "running";
    // The first tick starts the spinner while Run sleeps 300 ms and then posts WorkDone, which
    // clears working.
    return ui::Batch({ui::SpinnerTick(d.spinner), ui::Run([] {
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        return ui::Msg(WorkDone{"done"});
                      })});
  }
  return {};
}

// Each value gets its own line with a fixed prefix, so a test can read it from the screen.
std::string View(const Demo& d) {
  std::string s;
  s += "term demo\n";
  s += "size: " + std::to_string(d.width) + "x" + std::to_string(d.height) + "\n";
  s += "key: " + d.key + "\n";
  s += "mouse: " + d.mouse + "\n";
  s += "input: [" + ui::InputView(d.input) + "] value=" + ui::InputValue(d.input) + "\n";
  s += "spinner: " + (d.working ? ui::SpinnerView(d.spinner) : std::string("idle")) + "\n";
  s += "worker: " + d.worker + "\n";
  s += "timer: " + d.timer + "\n";
  // The terminal layer's cell count for two wide characters.
  s += "wide: " + std::to_string(ui::Width("日本")) + "\n";
  return s;
}

}  // namespace

int main() {
  Demo demo;
  // With this mask, the password echo shows stars.
  demo.input.mask = U'*';
  ui::Program program;
  program.update = [&demo](const ui::Msg& m) { return Update(demo, m); };
  program.view = [&demo] { return View(demo); };
  // RunProgram returns when the loop ends. The result line is printed after that, so it appears
  // once the terminal layer is done.
  base::Status st = ui::RunProgram(program);
  if (!st) {
    // An interrupt exits with 130 and any other error with 1.
    bool interrupted = base::Is(st.error(), ui::ErrInterrupted);
    std::printf("result: %s\n", interrupted ? "interrupted" : st.error().Message().c_str());
    return interrupted ? 130 : 1;
  }
  std::printf("result: ok\n");
  return 0;
}
