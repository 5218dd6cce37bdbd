// The path and detection helpers that the adapters share.
#include "targets/paths.h"

#include <utility>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/process.h"

namespace targets {

// The home directory comes first, then elements in order; with no elements the result is the home
// directory alone.
std::string home(const std::vector<std::string>& elements) {
  std::vector<std::string> all{platform::HomeDir()};
  all.insert(all.end(), elements.begin(), elements.end());
  return platform::JoinPath(all);
}

// Stops at the first name found; an empty list gives false.
bool LookPath(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (platform::FindExecutable(name)) return true;
  }
  return false;
}

bool exists(const std::string& path) { return platform::CurrentEnv().stat(path).has_value(); }

std::function<Detection()> detectBy(std::vector<std::string> programs,
                                    std::function<std::vector<std::string>()> dirs) {
  // programs and dirs are moved into the callback, and dirs is called again at every detection, so
  // a directory made after the callback was built is still seen.
  return [programs = std::move(programs), dirs = std::move(dirs)]() -> Detection {
    // A program found on the search path wins before any directory is checked.
    if (LookPath(programs)) return {true, "on PATH"};
    // A plain file where the tool keeps its directory is not the tool.
    for (const std::string& dir : dirs()) {
      auto info = platform::CurrentEnv().stat(dir);
      if (info && info->type == platform::FileType::Directory) return {true, "config found"};
    }
    return {false, "(not found)"};
  };
}

// A relative XDG_CONFIG_HOME is ignored like an unset one: XDG_CONFIG_HOME=cfg gives home +
// ".config".
std::string xdgConfigRoot() {
  auto x = platform::GetenvNonEmpty("XDG_CONFIG_HOME");
  if (x && platform::IsAbsPath(*x)) return *x;
  return home({".config"});
}

std::string hermesHome() {
  // Any non-empty HERMES_HOME is used as given, relative or not, unlike xdgConfigRoot.
  if (auto v = platform::GetenvNonEmpty("HERMES_HOME")) return *v;
  if (platform::IsWindows()) return platform::JoinPath({platform::LocalAppData(), "hermes"});
  return home({".hermes"});
}

std::string xdgConfig(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{xdgConfigRoot()};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

std::string vscodeUser(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{platform::ConfigDir(), "Code", "User"};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

bool vscodeExtension(const std::string& prefix) {
  // A missing or unreadable extensions directory means no extension; entries match by name prefix
  // only, so prefix "abc" also matches "abcd-1.0", and an empty prefix matches any entry.
  auto names = platform::CurrentEnv().listDir(home({".vscode", "extensions"}));
  if (!names) return false;
  for (const std::string& name : *names) {
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace targets
