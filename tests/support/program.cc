// The sandbox program runner: the program started with its environment
// changes, its input and outputs in a private temporary folder (on Linux by
// /bin/sh, on Windows directly with the three files as its handles).
#include "support/program.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/env.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/wide_windows.h"
#else
#include <stdlib.h>
#include <sys/wait.h>
#endif

namespace testsupport {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

std::string ProgramPath() {
#ifdef _WIN32
  return std::filesystem::absolute(std::string(HW_BINARY_DIR) + "/harrowind-setup.exe").string();
#else
  return std::string(HW_BINARY_DIR) + "/harrowind-setup";
#endif
}

std::string ProgramCommand(const ProgramRun& run) {
  std::string cmd = run.cwd.empty() ? "" : "cd " + ShellQuote(run.cwd) + " && ";
  if (!run.env.empty()) {
    cmd += "/usr/bin/env";
    for (const auto& [name, value] : run.env) {
      if (!value) cmd += " -u " + ShellQuote(name);
    }
    for (const auto& [name, value] : run.env) {
      if (value) cmd += " " + ShellQuote(name + "=" + *value);
    }
    cmd += " ";
  }
  cmd += ShellQuote(ProgramPath());
  for (const std::string& a : run.args) cmd += " " + ShellQuote(a);
  return cmd;
}

#ifdef _WIN32

namespace {

// Returns text with each CRLF turned into LF.
std::string withoutCR(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// An inheritable handle on path, for the child's standard input (read) or
// output (write, truncated).
HANDLE openForChild(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileW(platform::Widen(path).c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts the program with the given handles and waits for its end; returns
// its exit code, or -1 when it could not start or ran past five minutes.
int runWithHandles(const ProgramRun& run, HANDLE in, HANDLE out, HANDLE err) {
  std::wstring line = platform::CommandLine(ProgramPath(), run.args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  const std::wstring cwd = platform::Widen(run.cwd);
  if (!CreateProcessW(platform::Widen(ProgramPath()).c_str(), line.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, nullptr, run.cwd.empty() ? nullptr : cwd.c_str(),
                      &si, &pi)) {
    return -1;
  }
  CloseHandle(pi.hThread);
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(pi.hProcess, 300000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, INFINITE);
  } else {
    GetExitCodeProcess(pi.hProcess, &code);
  }
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

}  // namespace

Exited RunProgram(const TempHome& home, const ProgramRun& run) {
  // The child inherits our environment, changed for its run and put back after.
  // A test names the home as HOME; here the program reads it, and the per-user
  // application folders below it, from their Windows variables.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  auto change = [&](const std::string& name, const std::optional<std::string>& value) {
    saved.emplace_back(name, platform::Getenv(name));
    if (value) {
      (void)platform::Setenv(name, *value);
    } else {
      (void)platform::Unsetenv(name);
    }
  };
  auto setHome = [&](const std::optional<std::string>& dir) {
    change(platform::HomeVariable(), dir);
    change("APPDATA",
           dir ? std::optional(platform::JoinPath({*dir, "AppData", "Roaming"})) : std::nullopt);
    change("LOCALAPPDATA",
           dir ? std::optional(platform::JoinPath({*dir, "AppData", "Local"})) : std::nullopt);
  };
  bool homeGiven = false;
  for (const auto& [name, value] : run.env) homeGiven = homeGiven || name == "HOME";
  if (!homeGiven) setHome(home.home());
  for (const auto& [name, value] : run.env) {
    if (name == "HOME") {
      setHome(value);
    } else {
      change(name, value);
    }
  }

  Exited e;
  std::random_device rd;
  std::ostringstream name;
  name << "hw-run-" << std::hex << rd() << rd();
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / name.str();
  std::error_code ec;
  if (std::filesystem::create_directory(dir, ec)) {
    const std::string in = (dir / "in").string(), out = (dir / "out").string(),
                      err = (dir / "err").string();
    std::string stdinPath = "NUL";
    if (run.input) {
      std::ofstream(in, std::ios::binary) << *run.input;
      stdinPath = in;
    }
    HANDLE hin = openForChild(stdinPath, false);
    HANDLE hout = openForChild(out, true);
    HANDLE herr = openForChild(err, true);
    if (hin != INVALID_HANDLE_VALUE && hout != INVALID_HANDLE_VALUE &&
        herr != INVALID_HANDLE_VALUE) {
      e.status = runWithHandles(run, hin, hout, herr);
    }
    for (HANDLE h : {hin, hout, herr}) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    // The program's output is text, which the C runtime ends with CRLF here.
    e.out = withoutCR(slurp(out));
    e.err = withoutCR(slurp(err));
    std::filesystem::remove_all(dir, ec);
  }
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
    if (it->second) {
      (void)platform::Setenv(it->first, *it->second);
    } else {
      (void)platform::Unsetenv(it->first);
    }
  }
  return e;
}

#else

Exited RunProgram(const TempHome& home, const ProgramRun& given) {
  ProgramRun run = given;
  bool homeGiven = false;
  for (const auto& change : run.env) homeGiven = homeGiven || change.first == "HOME";
  if (!homeGiven) run.env.insert(run.env.begin(), EnvChange{"HOME", home.home()});
  std::string dir = (std::filesystem::temp_directory_path() / "hw-run-XXXXXX").string();
  Exited e;
  if (::mkdtemp(dir.data()) == nullptr) return e;
  const std::string in = dir + "/in", out = dir + "/out", err = dir + "/err";
  std::string stdinPath = "/dev/null";
  if (run.input) {
    std::ofstream(in, std::ios::binary) << *run.input;
    stdinPath = in;
  }
  const std::string cmd = ProgramCommand(run) + " <" + ShellQuote(stdinPath) + " >" +
                          ShellQuote(out) + " 2>" + ShellQuote(err);
  const int raw = std::system(cmd.c_str());
  // The shell reports the program's exit code (128 + a signal) in the high byte.
  e.status = raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  e.out = slurp(out);
  e.err = slurp(err);
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return e;
}

#endif

}  // namespace testsupport
