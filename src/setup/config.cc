// Builds the starting Config of an install so that every front end writes the
// same addresses and the same defaults.
#include "setup/config.h"

#include <algorithm>

#include "platform/env.h"
#include "platform/process.h"
#include "targets/registry.h"

namespace setup {

std::string mcpURL(const std::string& base) { return base + "/v1/mcp"; }

targets::Config newConfig(const std::string& base) {
  targets::Config cfg;
  cfg.apiBase = base;
  cfg.mcpURL = mcpURL(base);
  cfg.addModels = true;
  cfg.addWeb = true;
  cfg.autoUpdate = true;
  cfg.addServices = true;
  return cfg;
}

Secrets secretsOf(const targets::Config& cfg) { return Secrets{cfg.modelsKey, cfg.webKey}; }

// XDG_CONFIG_HOME always comes first; a name the registry lists more than once, or that equals
// XDG_CONFIG_HOME, is kept only at its first place, found by a linear search of what is already
// out.
std::vector<std::string> locationVariables() {
  std::vector<std::string> out{"XDG_CONFIG_HOME"};
  for (std::string& v : targets::LocationVariables()) {
    if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(std::move(v));
  }
  return out;
}

base::Status checkLocations() {
  const std::string home = platform::HomeDir();
  if (home.empty() || !platform::IsAbsPath(home)) {
    return base::Fail(std::string("the home directory (") + platform::HomeVariable() +
                      ") is not set or not an absolute path");
  }
  const std::string config = platform::ConfigDir();
  if (config.empty() || !platform::IsAbsPath(config)) {
    return base::Fail("could not find the user config directory");
  }
  // GetenvNonEmpty skips variables that are unset or set to an empty string, so only a non-empty
  // relative value fails here.
  for (const std::string& name : locationVariables()) {
    // XDG_CONFIG_HOME that is not absolute is ignored, as the tools ignore it.
    if (name == "XDG_CONFIG_HOME") continue;
    auto v = platform::GetenvNonEmpty(name);
    if (v && !platform::IsAbsPath(*v)) return base::Fail(name + " must be an absolute path");
  }
  return {};
}

base::Status checkUser() {
  const std::string home = platform::HomeDir();
  if (!platform::AdminForOtherUser(home)) return {};
  return base::Fail("running as root for the home directory " + home +
                    " of another user; run harrowind-setup as that user");
}

// Unlike the checks above, an empty or relative home is recorded as it stands; LocationScope later
// drops any recorded value that is not absolute.
std::vector<std::pair<std::string, std::string>> locationEnvironment() {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back(platform::HomeVariable(), platform::HomeDir());
  for (const std::string& name : locationVariables()) {
    if (auto v = platform::GetenvNonEmpty(name)) out.emplace_back(name, *v);
  }
  return out;
}

LocationScope::LocationScope(const std::vector<std::pair<std::string, std::string>>& recorded) {
  // Records a variable only when its value really changes and the change succeeded, so the
  // destructor touches nothing it did not change. For example, HOME already "/h" and recorded "/h"
  // is left alone and not saved.
  auto put = [this](const std::string& name, const std::optional<std::string>& value) {
    const std::optional<std::string> before = platform::Getenv(name);
    if (before == value) return;
    const base::Status s = value ? platform::Setenv(name, *value) : platform::Unsetenv(name);
    if (s) saved_.emplace_back(name, before);
  };
  const std::vector<std::string> variables = locationVariables();
  // Location variables absent from the recording were unset when it was made, so they are unset
  // now.
  for (const std::string& name : variables) {
    bool listed = false;
    for (const auto& r : recorded) listed = listed || r.first == name;
    if (!listed) put(name, std::nullopt);
  }
  // Only the variables that place files, and only absolute places: the state
  // file is plain text that anything of the user's may have edited.
  for (const auto& [name, value] : recorded) {
    // The home variable is accepted as well, since locationVariables does not start with it the
    // way locationEnvironment does.
    bool known = name == platform::HomeVariable();
    for (const std::string& v : variables) known = known || name == v;
    if (known && platform::IsAbsPath(value)) put(name, value);
  }
}

LocationScope::~LocationScope() {
  // Restores in reverse order so that a variable changed twice ends at the value saved before the
  // first change.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      (void)platform::Setenv(it->first, *it->second);
    } else {
      (void)platform::Unsetenv(it->first);
    }
  }
}

}  // namespace setup
