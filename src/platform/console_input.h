// The translation of Windows console input records into the bytes a POSIX
// terminal sends for the same keys, mouse actions and window changes, so the
// terminal toolkit decodes one kind of input on every system. A pure function:
// the records are plain data here, filled from the system's by the Windows
// terminal file, and the table tests run on every system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The modifier bits of a console record (the system's values).
inline constexpr uint32_t kRightAlt = 0x0001;
inline constexpr uint32_t kLeftAlt = 0x0002;
inline constexpr uint32_t kRightCtrl = 0x0004;
inline constexpr uint32_t kLeftCtrl = 0x0008;
inline constexpr uint32_t kShift = 0x0010;

// The mouse bits of a console record (the system's values).
inline constexpr uint32_t kButtonLeft = 0x0001;
inline constexpr uint32_t kButtonRight = 0x0002;
inline constexpr uint32_t kButtonMiddle = 0x0004;
inline constexpr uint32_t kMouseMoved = 0x0001;
inline constexpr uint32_t kMouseWheeled = 0x0004;
inline constexpr uint32_t kMouseHWheeled = 0x0008;

struct ConsoleRecord {
  enum class Kind { Key, Mouse, Resize, Other };
  Kind kind = Kind::Other;
  // Key: whether pressed, the repeat count, the virtual-key code, the UTF-16
  // unit it types (0 for none) and the modifier bits.
  bool keyDown = false;
  uint16_t repeat = 1;
  uint16_t virtualKey = 0;
  char16_t unit = 0;
  uint32_t modifiers = 0;
  // Mouse: the cell (from the window's top-left), the buttons held (the high
  // 16 bits carry the wheel's signed turn) and the event flags.
  int x = 0;
  int y = 0;
  uint32_t buttons = 0;
  uint32_t eventFlags = 0;
};

// What the translation keeps between calls: half of a surrogate pair and the
// mouse buttons last seen, so a release can be told from a press.
struct ConsoleInputState {
  char16_t highSurrogate = 0;
  uint32_t buttons = 0;
};

struct ConsoleInput {
  std::string bytes;     // as a POSIX terminal in raw mode would send them
  bool resized = false;  // the window (buffer) size changed
};

// Returns the bytes and the window change for records, in order. Key-up
// records type nothing, except the character that Alt and the number pad
// compose; a mouse report is an SGR report ("ESC [ < b ; x ; y M/m") and
// motion is told only while a button is held. Records that together type
// only text, four characters or more (a paste, as the console delivers one
// without virtual-terminal input), come as one bracketed paste
// ("ESC [ 200 ~" text "ESC [ 201 ~"), their line ends as "\r".
ConsoleInput TranslateConsoleInput(const std::vector<ConsoleRecord>& records,
                                   ConsoleInputState& state);

}  // namespace platform
