// The setup state file setup.json: per tool, what this program last installed
// there. Batch mode and the wizard merge their outcomes into it; the model
// refresh reads it; the daily refresh task follows it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "setup/review.h"
#include "targets/target.h"

namespace setup {

// One tool's entry: the API base of its last install and what was added.
struct ToolState {
  std::string apiBase;      // "api_base"
  bool addModels = false;   // "add_models"
  bool addWeb = false;      // "add_web"
  bool autoUpdate = false;  // "auto_update", written only when true
  // "replaced", written only when not empty: per file, per place, the user's
  // own value that an install replaced (null: the user had none there), for
  // a removal to give back. Beside it, "replaced_after" (written only when
  // some position is known): per file, per place, the key of the member that
  // stood before it in its object (null: it was first).
  std::vector<targets::Prior> replaced;
  // "locations", written only when recorded: name and value of the home and
  // location variables in effect when the tool was installed or last
  // refreshed by hand, which the scheduled run puts in force for this tool.
  // Recorded for the tools that the daily task refreshes; nullopt when the
  // file holds none (written by an older version).
  std::optional<std::vector<std::pair<std::string, std::string>>> locations;
  // "pending", written only when not empty: the user's values that an install
  // was about to replace, recorded before it wrote its first file. They join
  // replaced once the install's outcome is saved, and stay here when it failed
  // or never finished, so that a removal can still give them back. An entry
  // holding only these stands for no install. Their positions go in
  // "pending_after" as those of replaced do.
  std::vector<targets::Prior> pending = {};
};

// Tool ID to its entry.
using SetupState = std::map<std::string, ToolState>;

// Returns the path of setup.json: the user's configuration directory +
// "harrowind" + "setup.json", or for the daily task's program copy the
// setup.json of the state directory it belongs to (copysStateDir). Fails with "could not find the
// user config directory" when that directory is unknown or not absolute.
base::Result<std::string> statePath();

// Returns the state in the file at path; a missing file gives an empty state.
// Fails with the read error, or "invalid setup state at <path>: <reason>" when
// the content does not decode.
base::Result<SetupState> readState(const std::string& path);

// Writes state to the file at path, keeping the member order of the file
// there. Fails with the write error; the file is then unchanged.
base::Status writeState(const std::string& path, const SetupState& state);

// Merges the outcomes that carry no error into the file at path: a removal
// deletes the tool's entry, an install replaces it from the tool's own Config.
// Writes only when some outcome succeeded. Fails with readState's errors or
// the write error; the file is then unchanged.
base::Status saveState(const std::string& path, const std::vector<ToolOutcome>& outcomes,
                       const targets::Config& cfg, targets::Mode mode);

// Merges the outcomes that carry no error into state, as saveState does;
// returns true iff some outcome carried none.
bool mergeOutcomes(SetupState& state, const std::vector<ToolOutcome>& outcomes,
                   const targets::Config& cfg, targets::Mode mode);

// Returns true iff state calls for the daily refresh task: an entry with
// models and automatic updates on for a tool that does not discover models
// itself.
bool wantsSchedule(const SetupState& state);

// Records in the state file at path, before an install of the tool writes
// anything, the user's values it is about to replace (as Pending of the
// tool's entry; a newer value of a place replaces an older one). Writes
// nothing when values is empty, but reads the file all the same: an install
// must not start over a state file that cannot be read. Fails with
// readState's errors or the write error; the install must then write nothing.
base::Status recordPending(const std::string& path, const std::string& toolID,
                           const std::vector<targets::Prior>& values);

// Records what several installs are about to replace in one write, as
// recordPending does for each (values holds tool ID and values). Returns one
// status per entry: the read error for every entry, the write error for the
// entries that had values.
std::vector<base::Status> recordPendingAll(
    const std::string& path,
    const std::vector<std::pair<std::string, std::vector<targets::Prior>>>& values);

// Returns the user's values that installs recorded for the tool in the state
// file at statePath(), finished or not, for a removal to give back; none when
// there is no such record. Fails with statePath's and readState's errors: a
// removal must not run without the records it would need.
base::Result<std::vector<targets::Prior>> savedPriors(const std::string& toolID);

// Saves the outcomes (saveState at statePath()), then adds the daily refresh
// task when an entry has models and automatic updates on for a tool that does
// not discover models itself, and removes it otherwise. Fails with the first
// error of these steps; a task error comes after the file was saved.
base::Status saveSetup(const std::vector<ToolOutcome>& outcomes, const targets::Config& cfg,
                       targets::Mode mode);

}  // namespace setup
