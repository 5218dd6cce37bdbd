// A single-line text input: a value with a cursor, edited by key messages and
// bracketed pastes, optionally echoed as a mask for secrets.
#pragma once

#include <string>
#include <string_view>

#include "term/msg.h"
#include "term/style.h"

namespace term {

enum class EchoMode {
  Normal,    // show the value
  Password,  // show one mask character per character of the value
  None,      // show nothing
};

struct TextInput {
  std::u32string value;  // code points; read and set with InputValue/SetInputValue
  int cursor = 0;        // 0..value.size(): insert position
  int limit = 0;         // maximum number of characters; 0 means no limit
  EchoMode echo = EchoMode::Normal;
  char32_t mask = U'•';     // the mask character for EchoMode::Password
  bool focused = false;     // only a focused input takes keys
  std::string prompt;       // shown before the value by InputView
  std::string placeholder;  // shown when the value is empty
  Style textStyle;
  Style cursorStyle{.reverse = true};
};

// Returns an input with the given limit and echo mode, empty and not focused.
TextInput NewTextInput(int limit, EchoMode echo);

// Returns the value as UTF-8.
std::string InputValue(const TextInput& input);

// Sets the value from UTF-8 text, cut to the limit (in characters); control
// characters are dropped. The cursor moves to the end of the value.
void SetInputValue(TextInput& input, std::string_view text);

// Moves the cursor to `pos`, limited to 0..number of characters.
void SetCursor(TextInput& input, int pos);
void CursorStart(TextInput& input);
void CursorEnd(TextInput& input);

// Gives the input focus. Returns an empty command (the cursor does not blink).
Cmd Focus(TextInput& input);
// Takes focus away.
void Blur(TextInput& input);

// Applies a message to a focused input (an unfocused input ignores all):
//   typed text, a space and pastes: inserted at the cursor (control
//     characters dropped, the rest cut so that the value stays within limit);
//   "backspace"/"ctrl+h": delete the character before the cursor;
//   "delete"/"ctrl+d": delete the character under the cursor;
//   "left"/"ctrl+b", "right"/"ctrl+f": move by one character;
//   "alt+left"/"alt+b", "alt+right"/"alt+f": move by one word;
//   "home"/"ctrl+a", "end"/"ctrl+e": move to the start or the end;
//   "ctrl+u": delete to the start; "ctrl+k": delete to the end;
//   "ctrl+w"/"alt+backspace": delete the word before the cursor.
// Other messages change nothing. Returns an empty command.
Cmd InputUpdate(TextInput& input, const Msg& msg);

// Returns the input's own rendering: the prompt, then the value as echoed
// (or the placeholder when empty), with the character under the cursor in
// cursorStyle when focused.
std::string InputView(const TextInput& input);

}  // namespace term
