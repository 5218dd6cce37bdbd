// The Config a fresh install starts from, built in one place for batch mode,
// the wizard and the refresh.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "setup/mask.h"
#include "targets/target.h"

namespace setup {

// Returns the MCP address of a cleaned API base: base + "/v1/mcp".
std::string mcpURL(const std::string& base);

// Returns the shared Config of a fresh install against base: models, web
// servers, automatic updates and services on, no keys and no models yet.
targets::Config newConfig(const std::string& base);

// Returns the keys cfg carries, for hiding them in what is shown.
Secrets secretsOf(const targets::Config& cfg);

// Returns the variables that move where the program or a tool keeps its
// files: the program's configuration root, then the location variables of
// every registered tool, each once.
std::vector<std::string> locationVariables();

// Returns none when the home directory is set and absolute, the configuration
// directory is absolute and every location variable that is set names an
// absolute path. Fails before anything is planned otherwise, since a relative
// location would put keys into whatever the current directory is: "the home
// directory (HOME) is not set or not an absolute path", "could not find the
// user config directory", or "<NAME> must be an absolute path".
base::Status checkLocations();

// Returns none unless the program runs as root with the home directory of
// another user (as sudo -E leaves it), where every file and folder it made
// would be root's and the user's own tools could no longer read their
// configuration. Then fails before anything is planned with "running as root
// for the home directory <home> of another user; run harrowind-setup as that
// user".
base::Status checkUser();

// Returns the location variables in effect, with the home variable first: name and value of
// each one that is set and not empty, for a later run that starts with a bare
// environment. Never fails.
std::vector<std::pair<std::string, std::string>> locationEnvironment();

// Puts recorded locations (as locationEnvironment gave them) in force for as
// long as it lives: each recorded variable set to its value, every other
// location variable unset, as when they were recorded; the variables are put
// back as they were when it goes away. A variable that cannot be set is
// skipped. One at a time, on the thread that made it.
class LocationScope {
 public:
  explicit LocationScope(const std::vector<std::pair<std::string, std::string>>& recorded);
  ~LocationScope();
  LocationScope(const LocationScope&) = delete;
  LocationScope& operator=(const LocationScope&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace setup
