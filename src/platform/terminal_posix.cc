// The terminal on POSIX systems: termios raw mode, TIOCGWINSZ, a self-pipe
// woken by SIGWINCH and by other threads, and signal handlers that put the
// terminal back before the process goes down.
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal.h"

namespace platform {

namespace {

// Shared with the signal handlers; set up before the handlers are installed.
struct termios saved_termios;
std::string leave_text;
// True only between a successful TerminalStart and the next TerminalStop or fatal signal; the
// handlers check it, and TerminalStop's exchange makes a second stop do nothing.
std::atomic<bool> started{false};
// Self-pipe: OnWinch and TerminalWake write a byte to the write end so that a poll in WaitInput on
// the read end returns; both ends are -1 whenever the terminal is not started.
int wake_pipe[2] = {-1, -1};
// Set by OnWinch and cleared by WaitInput, which skips its poll while it is set, so a resize that
// came between calls is reported at once.
volatile sig_atomic_t resized_flag = 0;
std::atomic<bool> woken_flag{false};

// Each of these gets OnFatal in TerminalStart; previous_fatal holds the old handlers in the same
// order so that TerminalStop can put each one back.
constexpr int kFatalSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                 SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kFatalCount = sizeof(kFatalSignals) / sizeof(kFatalSignals[0]);
struct sigaction previous_fatal[kFatalCount];
struct sigaction previous_winch;

// Resumes after partial writes and retries on EINTR; any other error ends the write silently. It
// calls only write(), so the signal handlers can use it.
void WriteAllRaw(int fd, const char* data, size_t len) {
  while (len > 0) {
    ssize_t n = ::write(fd, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
}

// Runs inside a signal handler: only async-signal-safe calls.
void RestoreFromSignal() {
  if (!started.load()) return;
  WriteAllRaw(STDOUT_FILENO, leave_text.data(), leave_text.size());
  ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

// Clears started so that a later TerminalStop does not write leave_text again, then raises the
// signal again; the handler is already reset to its default, so that default action now runs, for
// example ending the process on SIGTERM.
void OnFatal(int sig) {
  int saved_errno = errno;
  RestoreFromSignal();
  started.store(false);
  // SA_RESETHAND put the default action back; SA_NODEFER lets it act now.
  ::raise(sig);
  errno = saved_errno;
}

// The flag is set before the byte is written, so a write that fails on a full pipe loses nothing:
// the flag is set and a byte is already waiting.
void OnWinch(int) {
  int saved_errno = errno;
  resized_flag = 1;
  if (wake_pipe[1] >= 0) {
    char b = 'w';
    [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &b, 1);
  }
  errno = saved_errno;
}

base::Error Errno(const char* what) {
  return base::New(std::string(what) + ": " + std::strerror(errno));
}

void ClosePipe() {
  for (int& fd : wake_pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

}  // namespace

bool TerminalUtf8() {
  // Ask the C library what the user's locale means without switching this
  // process's locale; fall back to the name when the locale is not installed.
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
      loc != static_cast<locale_t>(0)) {
    std::string codeset = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return codeset == "UTF-8" || codeset == "utf8";
  }
  std::string name;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(var);
    if (v != nullptr && *v != '\0') {
      name = v;
      break;
    }
  }
  for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // The fallback matches on the name alone, for example "en_US.UTF-8" becomes "en_us.utf-8" and
  // counts as UTF-8.
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

base::Result<TermSize> TerminalSize() {
  struct winsize ws;
  std::memset(&ws, 0, sizeof ws);
  // Standard output is asked first, then standard input, so the size can still be read when only
  // one of them is redirected.
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 && ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) != 0) {
    return base::Fail(Errno("could not read the terminal size"));
  }
  return TermSize{ws.ws_col, ws.ws_row};
}

base::Status TerminalStart(std::string_view enter, std::string_view leave) {
  if (started.load()) return base::Fail("terminal already started");
  if (!::isatty(STDIN_FILENO)) return base::Fail("standard input is not a terminal");
  struct termios original;
  if (::tcgetattr(STDIN_FILENO, &original) != 0)
    return base::Fail(Errno("could not read the terminal settings"));
  if (::pipe(wake_pipe) != 0) return base::Fail(Errno("could not create a pipe"));
  // Non-blocking, so the handler's write never blocks and WaitInput's drain loop stops on an empty
  // pipe. FD_CLOEXEC keeps the pipe out of programs this process runs.
  for (int fd : wake_pipe) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  saved_termios = original;
  leave_text = std::string(leave);

  struct termios raw = original;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  // With VMIN 1 and VTIME 0, a read waits for at least one byte and has no timer; ISIG is off, so
  // Ctrl+C arrives as a byte rather than SIGINT.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  // Handlers go in before the terminal changes, so no moment is unguarded.
  started.store(true);
  struct sigaction fatal;
  std::memset(&fatal, 0, sizeof fatal);
  fatal.sa_handler = OnFatal;
  fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&fatal.sa_mask);
  for (int i = 0; i < kFatalCount; ++i) ::sigaction(kFatalSignals[i], &fatal, &previous_fatal[i]);
  struct sigaction winch;
  std::memset(&winch, 0, sizeof winch);
  winch.sa_handler = OnWinch;
  winch.sa_flags = SA_RESTART;
  sigemptyset(&winch.sa_mask);
  ::sigaction(SIGWINCH, &winch, &previous_winch);
  resized_flag = 0;
  woken_flag.store(false);

  // TCSAFLUSH also throws away input that was typed before the switch and not yet read.
  if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
    base::Error err = Errno("could not switch the terminal to raw mode");
    TerminalStop();
    return base::Fail(err);
  }
  WriteAllRaw(STDOUT_FILENO, enter.data(), enter.size());
  return {};
}

void TerminalStop() {
  if (!started.exchange(false)) return;
  WriteAllRaw(STDOUT_FILENO, leave_text.data(), leave_text.size());
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_termios);
  for (int i = 0; i < kFatalCount; ++i) ::sigaction(kFatalSignals[i], &previous_fatal[i], nullptr);
  ::sigaction(SIGWINCH, &previous_winch, nullptr);
  ClosePipe();
}

base::Result<InputEvent> WaitInput(int timeout_ms) {
  InputEvent ev;
  struct pollfd fds[2];
  fds[0].fd = STDIN_FILENO;
  fds[0].events = POLLIN;
  fds[0].revents = 0;
  fds[1].fd = wake_pipe[0];
  fds[1].events = POLLIN;
  fds[1].revents = 0;
  // Before start or after stop the pipe is closed, and only standard input is polled.
  nfds_t count = wake_pipe[0] >= 0 ? 2 : 1;
  if (!resized_flag && !woken_flag.load()) {
    int n = ::poll(fds, count, timeout_ms);
    if (n < 0 && errno != EINTR) return base::Fail(Errno("could not wait for terminal input"));
  }
  // The loop drains every waiting byte, so several wake-ups or resizes turn into one event.
  if (count == 2 && (fds[1].revents & POLLIN) != 0) {
    char buf[64];
    while (::read(wake_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  // POLLHUP and POLLERR also lead to a read, which then returns 0 or fails, and that marks the
  // input closed; EINTR and EAGAIN do not.
  if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
    char buf[4096];
    ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      ev.bytes.assign(buf, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      ev.closed = true;
    }
  }
  if (resized_flag) {
    resized_flag = 0;
    ev.resized = true;
  }
  ev.woken = woken_flag.exchange(false);
  return ev;
}

void TerminalWake() {
  // The flag comes first, so the WaitInput that the byte wakes already sees it.
  woken_flag.store(true);
  if (wake_pipe[1] >= 0) {
    char b = 'x';
    [[maybe_unused]] ssize_t n = ::write(wake_pipe[1], &b, 1);
  }
}

// Works like WriteAllRaw, but it reports a failed write instead of dropping it.
base::Status TerminalWrite(std::string_view text) {
  const char* data = text.data();
  size_t len = text.size();
  while (len > 0) {
    ssize_t n = ::write(STDOUT_FILENO, data, len);
    if (n < 0) {
      if (errno == EINTR) continue;
      return base::Fail(Errno("could not write to the terminal"));
    }
    data += n;
    len -= static_cast<size_t>(n);
  }
  return {};
}

}  // namespace platform
