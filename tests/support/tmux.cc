// A private tmux server per test, run through the platform's process runner.
#include "support/tmux.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "platform/process.h"

namespace testsupport {

namespace {
// Each tmux call is capped by this limit through RunProgram, so a hung server fails the call
// instead of stalling the test.
constexpr auto kCallLimit = std::chrono::seconds(10);
}

TmuxPane::TmuxPane(const std::string& shell_command, int width, int height) {
  auto found = platform::FindExecutable("tmux");
  if (!found) {
    error_ = "tmux not found";
    return;
  }
  tmux_ = *found;
  std::random_device rd;
  std::error_code ec;
  // Up to ten random names are tried. create_directory returns false for a path that already
  // exists, so a collision moves on to the next number instead of sharing another run's directory.
  for (int i = 0; i < 10 && dir_.empty(); ++i) {
    auto path = std::filesystem::temp_directory_path() / ("hw-tmux-" + std::to_string(rd()));
    if (std::filesystem::create_directory(path, ec)) dir_ = path.string();
  }
  if (dir_.empty()) {
    error_ = "could not make a temporary directory";
    return;
  }
  socket_ = dir_ + "/sock";
  std::string command = shell_command;
  // The search resumes after the inserted directory, so a directory path that itself contains
  // "{dir}" is not expanded again.
  for (size_t p = command.find("{dir}"); p != std::string::npos; p = command.find("{dir}", p)) {
    command.replace(p, 5, dir_);
    p += dir_.size();
  }
  ok_ = run({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-e",
             "TERM=xterm-256color", "/bin/sh", "-c", command});
  if (ok_) {
    // Keep the pane after its program ends so that its last screen can be read.
    run({"set-option", "-g", "remain-on-exit", "on"});
  }
}

TmuxPane::~TmuxPane() {
  if (!socket_.empty()) run({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

bool TmuxPane::run(const std::vector<std::string>& args, std::string* out) {
  // "-S" keeps every call on this pane's own socket, and "-f /dev/null" keeps any user
  // configuration out of the server.
  std::vector<std::string> all = {"-S", socket_, "-f", "/dev/null"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = platform::RunProgram(tmux_, all, "", kCallLimit);
  if (!r) {
    error_ = r.error().Message();
    return false;
  }
  // On a nonzero exit, tmux's output becomes the error text and is not handed to the caller.
  if (r->exitCode != 0) {
    error_ = r->output;
    return false;
  }
  if (out != nullptr) *out = r->output;
  return true;
}

bool TmuxPane::keys(const std::vector<std::string>& names) {
  for (const std::string& k : names) {
    if (!run({"send-keys", "-t", "0", k})) return false;
  }
  return true;
}

bool TmuxPane::text(const std::string& literal) {
  return run({"send-keys", "-t", "0", "-l", literal});
}

bool TmuxPane::bytes(const std::string& raw) {
  std::vector<std::string> args = {"send-keys", "-t", "0", "-H"};
  // Each byte becomes two lowercase hex digits, the form send-keys -H takes; an escape byte
  // becomes "1b". Reading through unsigned char keeps bytes above 0x7f from formatting as negative
  // values.
  for (unsigned char c : raw) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", c);
    args.push_back(hex);
  }
  return run(args);
}

bool TmuxPane::resize(int width, int height) {
  return run(
      {"resize-window", "-t", "0", "-x", std::to_string(width), "-y", std::to_string(height)});
}

std::string TmuxPane::screen() {
  std::string out;
  // A failed capture gives an empty string, which waitFor treats as not yet found.
  if (!run({"capture-pane", "-p", "-t", "0"}, &out)) return "";
  return out;
}

std::string TmuxPane::styledScreen() {
  std::string out;
  if (!run({"capture-pane", "-p", "-e", "-t", "0"}, &out)) return "";
  return out;
}

bool TmuxPane::waitFor(const std::string& needle, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    if (screen().find(needle) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    // The deadline is checked only after a capture, so even a zero limit looks at the screen once;
    // later looks are about 25 ms apart.
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

int TmuxPane::panePid() {
  std::string out;
  if (!run({"display-message", "-p", "-t", "0", "#{pane_pid}"}, &out)) return -1;
  // atoi stops at tmux's trailing newline; output that is not a number gives 0, not -1.
  return std::atoi(out.c_str());
}

}  // namespace testsupport
