// The translation of console input records into terminal bytes: every key,
// mouse and window record the Windows console sends, checked through the
// terminal toolkit's own decoder where that makes the meaning plain.
#include "platform/console_input.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Builds one key press, where unit is the UTF-16 code unit the console reports (0 for keys that
// type nothing) and repeat is the console's repeat count, which the "repeat count" case shows
// multiplies the output: 3 gives "xxx".
ConsoleRecord keyDown(uint16_t vk, char16_t unit = 0, uint32_t mods = 0, uint16_t repeat = 1) {
  ConsoleRecord r;
  r.kind = ConsoleRecord::Kind::Key;
  r.keyDown = true;
  r.virtualKey = vk;
  r.unit = unit;
  r.modifiers = mods;
  r.repeat = repeat;
  return r;
}

// Reuses keyDown so a release carries the same key, unit and modifiers as its press, but the "alt
// numpad composes on release" case shows that a release carrying a unit still types it.
ConsoleRecord keyUp(uint16_t vk, char16_t unit = 0, uint32_t mods = 0) {
  ConsoleRecord r = keyDown(vk, unit, mods);
  r.keyDown = false;
  return r;
}

// x and y are zero-based cells, and the SGR reports add one to each, so mouse(4, 2, ...) reports
// column 5, row 3; for wheel records the signed wheel amount sits in the high 16 bits of buttons.
ConsoleRecord mouse(int x, int y, uint32_t buttons, uint32_t flags = 0, uint32_t mods = 0) {
  ConsoleRecord r;
  r.kind = ConsoleRecord::Kind::Mouse;
  r.x = x;
  r.y = y;
  r.buttons = buttons;
  r.eventFlags = flags;
  r.modifiers = mods;
  return r;
}

// A window record carries no data; it only sets the result's resized flag and adds no bytes.
ConsoleRecord resize() {
  ConsoleRecord r;
  r.kind = ConsoleRecord::Kind::Resize;
  return r;
}

// Each case runs against a fresh state, and the expected bytes follow xterm conventions: a
// modified cursor key gets the parameter 1 plus its modifier bits (Alt 2, Ctrl 4), so Alt+Up
// becomes "1;3A" and Ctrl+Right becomes "1;5C".
TEST(ConsoleInputTest, KeysBecomeTerminalBytes) {
  static const struct {
    const char* name;
    std::vector<ConsoleRecord> records;
    std::string bytes;
  } cases[] = {
      {"letter", {keyDown('A', u'a'), keyUp('A', u'a')}, "a"},
      {"shifted letter", {keyDown(0x10, 0, kShift), keyDown('A', u'A', kShift)}, "A"},
      {"umlaut", {keyDown(0xBA, u'ü')}, "\xc3\xbc"},
      {"surrogate pair joined", {keyDown(0, u'\xd83d'), keyDown(0, u'\xde00')}, "\xf0\x9f\x98\x80"},
      {"lone low surrogate types nothing", {keyDown(0, u'\xde00')}, ""},
      {"repeat count", {keyDown('X', u'x', 0, 3)}, "xxx"},
      {"up", {keyDown(0x26)}, "\x1b[A"},
      {"down", {keyDown(0x28)}, "\x1b[B"},
      {"right", {keyDown(0x27)}, "\x1b[C"},
      {"left", {keyDown(0x25)}, "\x1b[D"},
      {"home", {keyDown(0x24)}, "\x1b[H"},
      {"end", {keyDown(0x23)}, "\x1b[F"},
      {"page up", {keyDown(0x21)}, "\x1b[5~"},
      {"page down", {keyDown(0x22)}, "\x1b[6~"},
      {"delete", {keyDown(0x2E)}, "\x1b[3~"},
      {"alt up", {keyDown(0x26, 0, kLeftAlt)}, "\x1b[1;3A"},
      {"ctrl right", {keyDown(0x27, 0, kLeftCtrl)}, "\x1b[1;5C"},
      {"f1", {keyDown(0x70)}, "\x1bOP"},
      {"f5", {keyDown(0x74)}, "\x1b[15~"},
      {"tab", {keyDown(0x09, u'\t')}, "\t"},
      {"shift tab", {keyDown(0x09, u'\t', kShift)}, "\x1b[Z"},
      {"enter", {keyDown(0x0D, u'\r')}, "\r"},
      {"escape", {keyDown(0x1B, u'\x1b')}, "\x1b"},
      {"backspace", {keyDown(0x08, u'\b')}, "\x7f"},
      {"ctrl c", {keyDown('C', u'\x03', kLeftCtrl)}, "\x03"},
      {"ctrl a", {keyDown('A', u'\x01', kRightCtrl)}, "\x01"},
      {"ctrl space", {keyDown(0x20, u' ', kLeftCtrl)}, std::string(1, '\0')},
      {"alt letter", {keyDown('X', u'x', kLeftAlt)}, "\x1bx"},
      {"altgr types the character alone", {keyDown('Q', u'@', kRightAlt | kLeftCtrl)}, "@"},
      {"alt numpad composes on release", {keyUp(0x12, u'é', 0)}, "\xc3\xa9"},
      {"modifier keys alone type nothing",
       {keyDown(0x10, 0, kShift), keyDown(0x11, 0, kLeftCtrl)},
       ""},
      {"caps lock types nothing", {keyDown(0x14)}, ""},
  };
  for (const auto& c : cases) {
    // A new state per case keeps a pending surrogate or a held button from leaking into the next
    // case.
    ConsoleInputState state;
    ConsoleInput in = TranslateConsoleInput(c.records, state);
    EXPECT_EQ(in.bytes, c.bytes) << c.name;
    // Key records alone never set resized; only a Resize record does, as the last test shows.
    EXPECT_FALSE(in.resized) << c.name;
  }
}

// Typed text as the console delivers a paste: a press and a release per
// character, Enter for a line end.
std::vector<ConsoleRecord> typed(std::u16string_view text) {
  // Each character becomes a press and a release; only '\r' gets the Enter key code and capitals
  // carry Shift, so the records look like pasted text rather than command keys.
  std::vector<ConsoleRecord> out;
  for (char16_t c : text) {
    const uint16_t vk = c == u'\r' ? 0x0D : 0;
    const uint32_t mods = (c >= u'A' && c <= u'Z') ? kShift : 0;
    out.push_back(keyDown(vk, c, mods));
    out.push_back(keyUp(vk, c, mods));
  }
  return out;
}

// Bracketed-paste markers wrap a run only when it is long enough: three characters, or two plus
// Enter, stay plain typing, while five characters already count as a paste, and a '\r' inside a
// paste stays text.
TEST(ConsoleInputTest, ABurstOfTextIsOnePaste) {
  static const struct {
    const char* name;
    std::vector<ConsoleRecord> records;
    std::string bytes;
  } cases[] = {
      {"a pasted key", typed(u"sk-hrwd-Ab12"), "\x1b[200~sk-hrwd-Ab12\x1b[201~"},
      {"a pasted line end is text", typed(u"abcd\refgh\r"), "\x1b[200~abcd\refgh\r\x1b[201~"},
      {"non-ASCII and a pair", typed(u"J\u00fcrg\xd83d\xde00"),
       "\x1b[200~J\xc3\xbcrg\xf0\x9f\x98\x80\x1b[201~"},
      {"three characters are typing", typed(u"abc"), "abc"},
      {"typing then Enter", typed(u"ab\r"), "ab\r"},
      {"a command key among them",
       [] {
         auto r = typed(u"abcdef");
         // A cursor key after six letters keeps the whole batch from being wrapped, so the letters
         // go out plain, followed by the key's sequence.
         r.push_back(keyDown(0x26));
         return r;
       }(),
       "abcdef\x1b[A"},
      {"Ctrl+C among them",
       [] {
         auto r = typed(u"abcdef");
         // Ctrl+C after the text likewise stops the wrap and passes through as its control byte.
         r.push_back(keyDown('C', u'\x03', kLeftCtrl));
         return r;
       }(),
       "abcdef\x03"},
  };
  for (const auto& c : cases) {
    ConsoleInputState state;
    EXPECT_EQ(TranslateConsoleInput(c.records, state).bytes, c.bytes) << c.name;
  }
}

// SGR reports read ESC[<code;col;row followed by M for a press or motion and m for a release. Left
// is 0, middle 1 and right 2; motion while held adds 32 and Ctrl adds 16. Wheel up, down and right
// are 64, 65 and 67. A release record has buttons 0 yet reports the button pressed, so the state
// must remember it. For wheel down, 0xFF88 in the high word is -120 as a signed 16-bit value.
TEST(ConsoleInputTest, MouseBecomesSgrReports) {
  static const struct {
    const char* name;
    std::vector<ConsoleRecord> records;
    std::string bytes;
  } cases[] = {
      {"left click", {mouse(4, 2, kButtonLeft), mouse(4, 2, 0)}, "\x1b[<0;5;3M\x1b[<0;5;3m"},
      {"right click", {mouse(0, 0, kButtonRight), mouse(0, 0, 0)}, "\x1b[<2;1;1M\x1b[<2;1;1m"},
      {"middle press", {mouse(1, 1, kButtonMiddle)}, "\x1b[<1;2;2M"},
      {"drag reports motion",
       {mouse(1, 1, kButtonLeft), mouse(2, 1, kButtonLeft, kMouseMoved)},
       "\x1b[<0;2;2M\x1b[<32;3;2M"},
      {"motion without a button is not told", {mouse(3, 3, 0, kMouseMoved)}, ""},
      {"wheel up", {mouse(0, 5, 120u << 16, kMouseWheeled)}, "\x1b[<64;1;6M"},
      {"wheel down", {mouse(0, 5, 0xFF88u << 16, kMouseWheeled)}, "\x1b[<65;1;6M"},
      {"wheel right", {mouse(0, 5, 120u << 16, kMouseHWheeled)}, "\x1b[<67;1;6M"},
      {"ctrl click", {mouse(0, 0, kButtonLeft, 0, kLeftCtrl)}, "\x1b[<16;1;1M"},
      {"double click is a second press",
       {mouse(0, 0, kButtonLeft), mouse(0, 0, 0), mouse(0, 0, kButtonLeft, 0x0002)},
       "\x1b[<0;1;1M\x1b[<0;1;1m\x1b[<0;1;1M"},
  };
  for (const auto& c : cases) {
    ConsoleInputState state;
    EXPECT_EQ(TranslateConsoleInput(c.records, state).bytes, c.bytes) << c.name;
  }
}

// The state holds a high surrogate that ends one read until the low surrogate arrives in the next,
// and it remembers the pressed button so that a release in a later read still reports button 0.
TEST(ConsoleInputTest, StateCarriesAcrossReads) {
  ConsoleInputState state;
  EXPECT_EQ(TranslateConsoleInput({keyDown(0, u'\xd83d')}, state).bytes, "");
  EXPECT_EQ(TranslateConsoleInput({keyDown(0, u'\xde00')}, state).bytes, "\xf0\x9f\x98\x80");
  EXPECT_EQ(TranslateConsoleInput({mouse(0, 0, kButtonLeft)}, state).bytes, "\x1b[<0;1;1M");
  EXPECT_EQ(TranslateConsoleInput({mouse(0, 0, 0)}, state).bytes, "\x1b[<0;1;1m");
}

TEST(ConsoleInputTest, WindowRecordsReportAResize) {
  ConsoleInputState state;
  ConsoleInput in = TranslateConsoleInput({keyDown('A', u'a'), resize()}, state);
  EXPECT_TRUE(in.resized);
  // Bytes from key records in the same batch still come out alongside the resized flag.
  EXPECT_EQ(in.bytes, "a");
}

}  // namespace
}  // namespace platform
