// The console input loop on a real console: records written into the
// console's input with WriteConsoleInputW come back from WaitInput as a
// terminal's bytes, and the modes and code pages are as before after the
// stop. It needs a console: scripts/windows-e2e runs it under a terminal.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/terminal.h"

namespace {

INPUT_RECORD keyRecord(bool down, WORD vk, wchar_t unit, DWORD mods = 0) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.uChar.UnicodeChar = unit;
  r.Event.KeyEvent.dwControlKeyState = mods;
  return r;
}

// A press and a release per character, as the console delivers typing and a
// paste, with the virtual key the keyboard layout gives the character.
std::vector<INPUT_RECORD> typed(std::wstring_view text) {
  std::vector<INPUT_RECORD> out;
  for (wchar_t c : text) {
    const WORD vk = static_cast<WORD>(VkKeyScanW(c) & 0xff);
    out.push_back(keyRecord(true, vk, c));
    out.push_back(keyRecord(false, vk, c));
  }
  return out;
}

// Writes the records into the console's input and returns every byte that
// WaitInput delivers for them.
std::string roundTrip(const std::vector<INPUT_RECORD>& records) {
  DWORD written = 0;
  EXPECT_TRUE(WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), records.data(),
                                 static_cast<DWORD>(records.size()), &written));
  EXPECT_EQ(written, records.size());
  std::string bytes;
  for (int i = 0; i < 20; ++i) {
    base::Result<platform::InputEvent> ev = platform::WaitInput(100);
    EXPECT_TRUE(ev.has_value());
    if (!ev || (ev->bytes.empty() && !bytes.empty())) break;
    bytes += ev->bytes;
  }
  return bytes;
}

TEST(TerminalWindowsTest, ConsoleRecordsBecomeBytesAndTheConsoleIsPutBack) {
  if (!platform::StdioIsConsole()) GTEST_SKIP() << "needs a console; windows-e2e gives it one";
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD inBefore = 0, outBefore = 0;
  ASSERT_TRUE(GetConsoleMode(in, &inBefore));
  ASSERT_TRUE(GetConsoleMode(out, &outBefore));
  const UINT cpBefore = GetConsoleCP(), outCpBefore = GetConsoleOutputCP();

  ASSERT_TRUE(platform::TerminalStart("", "").has_value());
  EXPECT_EQ(GetConsoleCP(), static_cast<UINT>(CP_UTF8));
  EXPECT_EQ(roundTrip(typed(L"q")), "q");
  EXPECT_EQ(roundTrip({keyRecord(true, VK_UP, 0)}), "\x1b[A");
  EXPECT_EQ(roundTrip(typed(L"sk-hrwd-Ab12\r")), "\x1b[200~sk-hrwd-Ab12\r\x1b[201~");
  EXPECT_EQ(roundTrip({keyRecord(true, 'C', L'\x03', LEFT_CTRL_PRESSED)}), "\x03");
  platform::TerminalStop();

  DWORD inAfter = 0, outAfter = 0;
  ASSERT_TRUE(GetConsoleMode(in, &inAfter));
  ASSERT_TRUE(GetConsoleMode(out, &outAfter));
  EXPECT_EQ(inAfter, inBefore);
  EXPECT_EQ(outAfter, outBefore);
  EXPECT_EQ(GetConsoleCP(), cpBefore);
  EXPECT_EQ(GetConsoleOutputCP(), outCpBefore);
}

}  // namespace
