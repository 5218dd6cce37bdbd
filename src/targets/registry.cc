// The fifteen registered tools and the detection helpers their adapters share.
#include "targets/registry.h"

#include <utility>

#include "platform/env.h"
#include "platform/fs.h"
#include "targets/files.h"
#include "targets/tools/tools.h"

namespace targets {

const std::vector<Target>& All() {
  static const std::vector<Target> kAll = [] {
    std::vector<Target> all;
    for (tool (*make)() : {antigravity, claudeCode, clineCLI, clineVSCode, codex, copilot, crush,
                           cursor, devin, hermes, kimi, openclaw, opencode, pi, qwen}) {
      all.push_back(NewTarget(make()));
    }
    return all;
  }();
  return kAll;
}

std::function<Detection()> detectBy(std::vector<std::string> programs,
                                    std::function<std::vector<std::string>()> dirs) {
  return [programs = std::move(programs), dirs = std::move(dirs)]() -> Detection {
    if (LookPath(programs)) return {true, "on PATH"};
    // A plain file where the tool keeps its directory is not the tool.
    for (const std::string& dir : dirs()) {
      auto info = platform::Files().stat(dir);
      if (info && info->type == platform::FileType::Directory) return {true, "config found"};
    }
    return {false, "(not found)"};
  };
}

std::string xdgConfig(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{platform::XdgConfigRoot()};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

std::string vscodeUser(const std::vector<std::string>& elements) {
  std::vector<std::string> parts{platform::ConfigDir(), "Code", "User"};
  parts.insert(parts.end(), elements.begin(), elements.end());
  return platform::JoinPath(parts);
}

bool vscodeExtension(const std::string& prefix) {
  auto names = platform::Files().listDir(home({".vscode", "extensions"}));
  if (!names) return false;
  for (const std::string& name : *names) {
    if (name.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return false;
}

}  // namespace targets
