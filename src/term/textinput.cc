// The single-line text input: editing operations on a code-point value.
#include "term/textinput.h"

#include <algorithm>

#include "base/text.h"

namespace term {

namespace {

// C0 controls, DEL and C1 controls; "\n" and "\t" are among them, so pasted text loses its line
// breaks and tabs.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c < 0xa0); }

// Both invalid bytes and control characters are dropped, so the value holds only printable code
// points.
std::u32string DecodeText(std::string_view text) {
  std::u32string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t n = 0;
    const int32_t c = base::decodeRune(text, i, n);
    i += n;
    if (c < 0) continue;  // an invalid byte is dropped
    if (!IsControl(static_cast<char32_t>(c))) out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

std::string EncodeText(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    base::appendUTF8(out, static_cast<uint32_t>(c));
  }
  return out;
}

int Size(const TextInput& in) { return static_cast<int>(in.value.size()); }

// The limit counts code points; e.g. limit 5 with "abc" and a paste of "defgh" inserts only "de",
// and a full input inserts nothing and keeps the cursor. The cursor must already lie within the
// value, which InputUpdate ensures.
void Insert(TextInput& in, std::string_view text) {
  std::u32string add = DecodeText(text);
  if (in.limit > 0) {
    int room = in.limit - Size(in);
    if (room <= 0) return;
    if (static_cast<int>(add.size()) > room) add.resize(static_cast<size_t>(room));
  }
  in.value.insert(static_cast<size_t>(in.cursor), add);
  in.cursor += static_cast<int>(add.size());
}

bool IsSpace(char32_t c) { return c == U' ' || c == U'\t'; }

// Skips the spaces left of the cursor, then the word before them; e.g. "foo bar  " with the cursor
// at 9 gives 4, the start of "bar".
int WordLeft(const TextInput& in) {
  int i = in.cursor;
  while (i > 0 && IsSpace(in.value[static_cast<size_t>(i - 1)])) --i;
  while (i > 0 && !IsSpace(in.value[static_cast<size_t>(i - 1)])) --i;
  return i;
}

// Skips the spaces right of the cursor, then the word, ending just after its last character.
int WordRight(const TextInput& in) {
  int i = in.cursor;
  int n = Size(in);
  while (i < n && IsSpace(in.value[static_cast<size_t>(i)])) ++i;
  while (i < n && !IsSpace(in.value[static_cast<size_t>(i)])) ++i;
  return i;
}

// from is raised to 0, so backspace at cursor 0 (from -1, to 0) erases nothing. The cursor lands
// at the start of the removed span.
void Erase(TextInput& in, int from, int to) {
  if (from < 0) from = 0;
  if (from >= to) return;
  in.value.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
  in.cursor = from;
}

}  // namespace

TextInput NewTextInput(int limit, EchoMode echo) {
  TextInput in;
  in.limit = limit;
  in.echo = echo;
  return in;
}

std::string InputValue(const TextInput& input) { return EncodeText(input.value); }

// Control characters are dropped before the cut, so the limit counts only kept characters.
void SetInputValue(TextInput& input, std::string_view text) {
  input.value = DecodeText(text);
  if (input.limit > 0 && Size(input) > input.limit)
    input.value.resize(static_cast<size_t>(input.limit));
  input.cursor = Size(input);
}

// Clamping makes left at 0 and right at the end change nothing.
void SetCursor(TextInput& input, int pos) { input.cursor = std::clamp(pos, 0, Size(input)); }
void CursorStart(TextInput& input) { input.cursor = 0; }
void CursorEnd(TextInput& input) { input.cursor = Size(input); }

Cmd Focus(TextInput& input) {
  input.focused = true;
  return Cmd{};
}

void Blur(TextInput& input) { input.focused = false; }

Cmd InputUpdate(TextInput& input, const Msg& msg) {
  const KeyMsg* key = AsMsg<KeyMsg>(msg);
  if (key == nullptr || !input.focused) return Cmd{};
  // cursor is a plain field that may be set out of range directly; clamping keeps the indices in
  // Insert and Erase valid.
  input.cursor = std::clamp(input.cursor, 0, Size(input));
  // A paste is inserted even with alt held; alt with a rune falls through to the names below,
  // where "alt+b" and "alt+f" move by words.
  if (key->paste || (key->type == KeyType::Runes && !key->alt)) {
    Insert(input, key->text);
    return Cmd{};
  }
  if (key->type == KeyType::Space && !key->alt) {
    Insert(input, " ");
    return Cmd{};
  }
  // Keys whose names are not listed below fall through and change nothing.
  const std::string name = key->Name();
  if (name == "backspace" || name == "ctrl+h") {
    Erase(input, input.cursor - 1, input.cursor);
  } else if (name == "delete" || name == "ctrl+d") {
    // Without this guard, delete at the end would try to erase past the value.
    if (input.cursor < Size(input)) Erase(input, input.cursor, input.cursor + 1);
  } else if (name == "left" || name == "ctrl+b") {
    SetCursor(input, input.cursor - 1);
  } else if (name == "right" || name == "ctrl+f") {
    SetCursor(input, input.cursor + 1);
  } else if (name == "alt+left" || name == "alt+b") {
    input.cursor = WordLeft(input);
  } else if (name == "alt+right" || name == "alt+f") {
    input.cursor = WordRight(input);
  } else if (name == "home" || name == "ctrl+a") {
    CursorStart(input);
  } else if (name == "end" || name == "ctrl+e") {
    CursorEnd(input);
  } else if (name == "ctrl+u") {
    Erase(input, 0, input.cursor);
  } else if (name == "ctrl+k") {
    Erase(input, input.cursor, Size(input));
  } else if (name == "ctrl+w" || name == "alt+backspace") {
    // Also deletes the spaces between that word and the cursor.
    Erase(input, WordLeft(input), input.cursor);
  }
  return Cmd{};
}

std::string InputView(const TextInput& input) {
  std::u32string shown;
  if (input.echo == EchoMode::Normal) {
    shown = input.value;
  } else if (input.echo == EchoMode::Password) {
    // One mask character per code point, so the cursor index maps straight onto the shown text.
    shown.assign(input.value.size(), input.mask);
  }
  std::string out = input.prompt;
  if (input.value.empty() && !input.placeholder.empty()) {
    Style ph = input.textStyle;
    ph.dim = true;
    if (!input.focused) return out + Render(ph, input.placeholder);
    // When focused, the placeholder's first character takes the cursor style, showing the cursor
    // at position 0.
    std::u32string p = DecodeText(input.placeholder);
    out += Render(input.cursorStyle, EncodeText(p.substr(0, 1)));
    return out + Render(ph, EncodeText(p.substr(1)));
  }
  if (!input.focused) return out + Render(input.textStyle, EncodeText(shown));
  // In echo mode None nothing is shown, so the cursor sits at the start.
  size_t cur = std::min(static_cast<size_t>(input.cursor), shown.size());
  out += Render(input.textStyle, EncodeText(shown.substr(0, cur)));
  // At the end of the value a styled space stands for the cursor, so the view is one cell wider
  // than the value.
  if (cur < shown.size()) {
    out += Render(input.cursorStyle, EncodeText(shown.substr(cur, 1)));
    out += Render(input.textStyle, EncodeText(shown.substr(cur + 1)));
  } else {
    out += Render(input.cursorStyle, " ");
  }
  return out;
}

}  // namespace term
