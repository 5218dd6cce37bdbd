// The sandbox program runner: the program started by /bin/sh with its
// environment changes, its input and outputs in a private temporary folder.
#include "support/program.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

std::string ProgramPath() { return std::string(HW_BINARY_DIR) + "/harrowind-setup"; }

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

}  // namespace testsupport
