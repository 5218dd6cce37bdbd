// Driving a program in a real terminal for tests: a private tmux server with
// one pane, keys sent with send-keys, the screen read with capture-pane.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class TmuxPane {
 public:
  // Starts a private tmux server (its own socket in a fresh temporary
  // directory, no user configuration) with one window of width x height cells
  // running `shell_command` through /bin/sh, where every "{dir}" is replaced
  // by that directory (for files the command writes). TERM inside is
  // "xterm-256color".
  // ok() tells whether it started.
  TmuxPane(const std::string& shell_command, int width, int height);
  ~TmuxPane();
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  // Returns true iff the server and the pane started.
  bool ok() const { return ok_; }
  // Returns the error text of the last failed tmux call.
  const std::string& error() const { return error_; }

  // Sends tmux key names ("Up", "Enter", "C-c", "BTab", "a") one after another.
  bool keys(const std::vector<std::string>& names);
  // Sends the text literally.
  bool text(const std::string& literal);
  // Sends raw bytes (escape sequences such as mouse reports or paste markers).
  bool bytes(const std::string& raw);
  // Resizes the window (the program gets SIGWINCH).
  bool resize(int width, int height);

  // Returns the visible screen as plain text, one line per row.
  std::string screen();
  // Returns the visible screen with its colours and attributes as escape
  // sequences, one line per row.
  std::string styledScreen();
  // Polls the screen until it contains `needle` or `limit` passes; returns
  // whether it appeared.
  bool waitFor(const std::string& needle,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Returns the process id of the program in the pane (the shell), or -1.
  int panePid();
  // Returns the temporary directory of this pane (for files the command writes).
  const std::string& dir() const { return dir_; }

 private:
  bool run(const std::vector<std::string>& args, std::string* out = nullptr);

  std::string tmux_;
  std::string dir_;
  std::string socket_;
  bool ok_ = false;
  std::string error_;
};

}  // namespace testsupport
