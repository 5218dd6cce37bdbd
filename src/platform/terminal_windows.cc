// The terminal on Windows: the console's own modes (virtual-terminal output,
// window and mouse input, quick edit off), input records read with
// ReadConsoleInputW and turned into the bytes a POSIX terminal sends
// (console_input.h), and the modes and code pages put back on exit, on a
// crash, on abort() or an uncaught exception, and when the console is closed.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "platform/console_input.h"
#include "platform/terminal.h"
#include "platform/wide_windows.h"

namespace platform {

namespace {

std::atomic<bool> started{false};
std::string leave_text;
DWORD saved_in_mode = 0;
DWORD saved_out_mode = 0;
UINT saved_in_cp = 0;
UINT saved_out_cp = 0;
HANDLE wake_event = nullptr;
std::atomic<bool> woken_flag{false};
ConsoleInputState input_state;
LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;

HANDLE in() { return GetStdHandle(STD_INPUT_HANDLE); }
HANDLE out() { return GetStdHandle(STD_OUTPUT_HANDLE); }

void writeRaw(std::string_view text) {
  const char* data = text.data();
  size_t len = text.size();
  while (len > 0) {
    DWORD n = 0;
    if (!WriteFile(out(), data, static_cast<DWORD>(len), &n, nullptr) || n == 0) return;
    data += n;
    len -= n;
  }
}

// Puts the console back as it was; safe to run from any thread, once.
void restore() {
  if (!started.exchange(false)) return;
  writeRaw(leave_text);
  SetConsoleMode(in(), saved_in_mode);
  SetConsoleMode(out(), saved_out_mode);
  if (saved_in_cp != 0) SetConsoleCP(saved_in_cp);
  if (saved_out_cp != 0) SetConsoleOutputCP(saved_out_cp);
}

// Ctrl+Break, closing the window, logging off: the console first, then the
// default handling, which ends the process.
BOOL WINAPI onControl(DWORD) {
  restore();
  return FALSE;
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* info) {
  restore();
  return previous_filter != nullptr ? previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

// abort() and an uncaught exception end the process without an exception
// record or exit handlers: the console is put back on the way.
void (*previous_abort)(int) = SIG_DFL;
std::terminate_handler previous_terminate = nullptr;

void onAbort(int sig) {
  restore();
  std::signal(sig, previous_abort == SIG_ERR ? SIG_DFL : previous_abort);
  std::raise(sig);
}

[[noreturn]] void onTerminate() {
  restore();
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

base::Error lastError(const char* what) {
  return base::New(std::string(what) + ": " + SystemMessage(GetLastError()));
}

ConsoleRecord recordOf(const INPUT_RECORD& r, SHORT windowTop) {
  ConsoleRecord c;
  switch (r.EventType) {
    case KEY_EVENT:
      c.kind = ConsoleRecord::Kind::Key;
      c.keyDown = r.Event.KeyEvent.bKeyDown != 0;
      c.repeat = r.Event.KeyEvent.wRepeatCount;
      c.virtualKey = r.Event.KeyEvent.wVirtualKeyCode;
      c.unit = static_cast<char16_t>(r.Event.KeyEvent.uChar.UnicodeChar);
      c.modifiers = r.Event.KeyEvent.dwControlKeyState;
      break;
    case MOUSE_EVENT:
      c.kind = ConsoleRecord::Kind::Mouse;
      c.x = r.Event.MouseEvent.dwMousePosition.X;
      c.y = r.Event.MouseEvent.dwMousePosition.Y - windowTop;
      c.buttons = r.Event.MouseEvent.dwButtonState;
      c.eventFlags = r.Event.MouseEvent.dwEventFlags;
      c.modifiers = r.Event.MouseEvent.dwControlKeyState;
      break;
    case WINDOW_BUFFER_SIZE_EVENT:
      c.kind = ConsoleRecord::Kind::Resize;
      break;
    default:
      break;
  }
  return c;
}

}  // namespace

bool TerminalUtf8() { return true; }

base::Result<TermSize> TerminalSize() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out(), &info)) {
    return base::Fail(lastError("could not read the terminal size"));
  }
  return TermSize{info.srWindow.Right - info.srWindow.Left + 1,
                  info.srWindow.Bottom - info.srWindow.Top + 1};
}

base::Status TerminalStart(std::string_view enter, std::string_view leave) {
  if (started.load()) return base::Fail("terminal already started");
  DWORD inMode = 0, outMode = 0;
  if (!GetConsoleMode(in(), &inMode)) return base::Fail("standard input is not a terminal");
  if (!GetConsoleMode(out(), &outMode)) return base::Fail("standard output is not a terminal");
  if (wake_event == nullptr) wake_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (wake_event == nullptr) return base::Fail(lastError("could not create an event"));
  saved_in_mode = inMode;
  saved_out_mode = outMode;
  saved_in_cp = GetConsoleCP();
  saved_out_cp = GetConsoleOutputCP();
  leave_text = std::string(leave);
  input_state = {};
  woken_flag.store(false);

  // The guards go in before the console changes, so no moment is unguarded.
  started.store(true);
  SetConsoleCtrlHandler(onControl, TRUE);
  previous_filter = SetUnhandledExceptionFilter(onCrash);
  previous_abort = std::signal(SIGABRT, onAbort);
  previous_terminate = std::set_terminate(onTerminate);

  // No line editing, echo or Ctrl+C processing: Ctrl+C arrives as a key, as
  // in raw mode elsewhere. Window and mouse records on; quick edit off, or a
  // click would select text instead of reaching us.
  const DWORD rawIn = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
  const DWORD vtOut = outMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                      DISABLE_NEWLINE_AUTO_RETURN;
  if (!SetConsoleMode(in(), rawIn)) {
    base::Error err = lastError("could not switch the console to raw mode");
    TerminalStop();
    return base::Fail(err);
  }
  if (!SetConsoleMode(out(), vtOut) &&
      !SetConsoleMode(out(),
                      outMode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
    // The console of Windows before 10 (or with the legacy console turned on)
    // draws no escape sequences: the wizard cannot show there.
    TerminalStop();
    return base::Fail(
        "this console cannot show the interactive setup (it has no virtual-terminal support, "
        "which Windows 10 and later have); use --yes --tools <ids|detected> or --list");
  }
  SetConsoleCP(CP_UTF8);
  SetConsoleOutputCP(CP_UTF8);
  writeRaw(enter);
  return {};
}

void TerminalStop() {
  if (!started.load()) return;
  restore();
  SetConsoleCtrlHandler(onControl, FALSE);
  SetUnhandledExceptionFilter(previous_filter);
  std::signal(SIGABRT, previous_abort == SIG_ERR ? SIG_DFL : previous_abort);
  std::set_terminate(previous_terminate);
}

base::Result<InputEvent> WaitInput(int timeout_ms) {
  InputEvent ev;
  if (!woken_flag.load()) {
    HANDLE handles[] = {in(), wake_event};
    const DWORD count = wake_event != nullptr ? 2 : 1;
    const DWORD r = WaitForMultipleObjects(
        count, handles, FALSE, timeout_ms < 0 ? INFINITE : static_cast<DWORD>(timeout_ms));
    if (r == WAIT_FAILED) return base::Fail(lastError("could not wait for terminal input"));
  }
  DWORD pending = 0;
  if (GetNumberOfConsoleInputEvents(in(), &pending) && pending > 0) {
    std::vector<INPUT_RECORD> records(pending > 512 ? 512 : pending);
    DWORD n = 0;
    if (!ReadConsoleInputW(in(), records.data(), static_cast<DWORD>(records.size()), &n)) {
      ev.closed = true;
    } else {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      const SHORT top = GetConsoleScreenBufferInfo(out(), &info) ? info.srWindow.Top : 0;
      std::vector<ConsoleRecord> plain;
      plain.reserve(n);
      for (DWORD i = 0; i < n; ++i) plain.push_back(recordOf(records[i], top));
      ConsoleInput got = TranslateConsoleInput(plain, input_state);
      ev.bytes = std::move(got.bytes);
      ev.resized = got.resized;
    }
  }
  ev.woken = woken_flag.exchange(false);
  return ev;
}

void TerminalWake() {
  woken_flag.store(true);
  if (wake_event != nullptr) SetEvent(wake_event);
}

base::Status TerminalWrite(std::string_view text) {
  const char* data = text.data();
  size_t len = text.size();
  while (len > 0) {
    DWORD n = 0;
    if (!WriteFile(out(), data, static_cast<DWORD>(len), &n, nullptr)) {
      return base::Fail(lastError("could not write to the terminal"));
    }
    data += n;
    len -= n;
  }
  return {};
}

}  // namespace platform
