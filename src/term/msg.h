// Messages and commands of the terminal program loop: what reaches the
// application's update function, and what it asks the loop to do next.
#pragma once

#include <any>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace term {

// A message is any copyable value. The loop's own messages are the structs
// below; the application posts its own types (through timers and background
// work) and tells them apart with AsMsg<T>().
using Msg = std::any;

// Returns a pointer to the message's value when it holds a T, else nullptr.
template <typename T>
const T* AsMsg(const Msg& msg) {
  return std::any_cast<T>(&msg);
}

// The kind of a key press. Keys with a name of their own have a type of their
// own; typed text is KeyType::Runes and every other control key KeyType::Ctrl.
enum class KeyType {
  Runes,  // typed (or pasted) text, in KeyMsg::text
  Space,  // the space bar
  Enter,
  Tab,
  ShiftTab,
  Backspace,
  Delete,
  Esc,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDown,
  Insert,
  CtrlC,
  Ctrl,  // another Ctrl+letter; KeyMsg::text holds the lower-case letter
  F,     // a function key; KeyMsg::text holds its number ("1".."12")
};

// One key press, or one bracketed paste.
struct KeyMsg {
  KeyType type = KeyType::Runes;
  std::string text;    // UTF-8 text for Runes (also for a paste), letter for Ctrl, number for F
  bool alt = false;    // Alt (Meta) was held: the key came after an ESC byte
  bool paste = false;  // the text arrived inside a bracketed paste (type is Runes)

  // Returns the key's textual name: "up", "down", "left", "right", "home",
  // "end", "pgup", "pgdown", "tab", "shift+tab", "enter", "esc", "backspace",
  // "delete", "insert", "ctrl+c", "ctrl+<letter>", "f<n>", " " for the space
  // bar, or the typed text itself. With Alt held the name is prefixed "alt+"
  // ("alt+x", "alt+enter"). A paste is named by its text.
  std::string Name() const;
};

enum class MouseButton { None, Left, Middle, Right, WheelUp, WheelDown, WheelLeft, WheelRight };

// Press also stands for one notch of a wheel (button WheelUp/WheelDown).
// Motion is reported only while a button is held (cell-motion mode).
enum class MouseAction { Press, Release, Motion };

// One mouse event, in zero-based cell coordinates (column x, row y).
struct MouseMsg {
  int x = 0;
  int y = 0;
  MouseButton button = MouseButton::None;
  MouseAction action = MouseAction::Press;
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

// The terminal's size in cells. Sent once at start and after every change.
struct WindowSizeMsg {
  int width = 0;
  int height = 0;
};

// A command: what the loop should do after an update. A default-constructed
// command does nothing. Build them with the functions below.
struct Cmd {
  enum class Kind { None, Quit, Interrupt, After, Run, Batch, Repaint };
  Kind kind = Kind::None;
  std::chrono::milliseconds delay{0};  // After
  Msg msg;                             // After: the message to post
  std::function<Msg()> work;           // Run: runs on a worker thread
  std::vector<Cmd> cmds;               // Batch

  // Returns true iff the command does nothing.
  bool Empty() const { return kind == Kind::None; }
};

// Returns the command that ends the loop normally (Run returns success).
Cmd Quit();

// Returns the command that ends the loop as interrupted (Run returns an error
// identified by ErrInterrupted, loop.h).
Cmd Interrupt();

// Returns a timer: after `delay` the loop delivers `msg` to update. Timers are
// independent; each fires once.
Cmd After(std::chrono::milliseconds delay, Msg msg);

// Returns a background command: `work` runs on a worker thread of its own and
// its return value is delivered to update on the loop's thread (an empty Msg
// delivers nothing). The work must use only copies it captured, never the
// live model. The loop waits for running work before it returns.
Cmd Run(std::function<Msg()> work);

// Returns the command that clears the terminal and draws the whole view
// again, for a screen that something outside the program has spoiled.
Cmd Repaint();

// Returns one command that runs all the given ones together (empty ones are
// dropped; a batch of one is that command; a batch of none is empty).
Cmd Batch(std::vector<Cmd> cmds);

}  // namespace term
