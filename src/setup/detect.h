// The front end's view of the registry: every tool with its detection result
// in display order, the --tools selection, and the Config each tool is given.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "targets/target.h"

namespace setup {

// One registered tool as the front end sees it: the registry row beside what
// detection found and the options the user turned off for it.
struct Selection {
  targets::ToolSpec row;
  bool found = false;       // what detection reported
  std::string detail;       // "on PATH", "config found", "extension found", "(not found)"
  bool skipModels = false;  // the models option is off for this tool (set by the wizard)
  bool skipWeb = false;     // the web option is off for this tool (set by the wizard)
};

// Returns every entry with its detection result, in display order: by name
// compared lower-cased, ties by ID. Detection runs once per entry, in the
// given order, on the calling thread. Never fails.
std::vector<Selection> detectTargets(const std::vector<targets::ToolSpec>& entries);

// Returns the tools that the --tools text selects, in display order. An empty
// text selects nothing; "detected" selects the found tools; otherwise a
// comma-separated list of IDs (any case, spaces around them ignored). Fails
// with "no supported tools were detected", "empty tool ID in --tools" or
// "unknown tool \"X\"; run --list" (the first unknown piece as typed).
base::Result<std::vector<Selection>> selectTools(const std::vector<Selection>& tools,
                                                 std::string_view text);

// Returns the Config one tool is given from the run's shared Config: models
// only for a models tool whose models option is on, the web servers only when
// its web option is on, and each key only with what uses it. Never fails.
targets::Config configFor(const Selection& t, const targets::Config& shared);

// Returns true iff the registered tool with the ID finds the gateway's models
// by itself once configured, so it never needs the daily refresh.
bool selfDiscovering(std::string_view id);

}  // namespace setup
