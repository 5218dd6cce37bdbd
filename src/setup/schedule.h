// The daily model refresh task: a copy of this program in the state directory
// and a scheduler entry that runs it with --update --scheduled-update.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace setup {

// The scheduler's name for the task.
inline constexpr char kTaskName[] = "Harrowind Model Refresh";

// Returns the path of the program copy that the task runs: stateDir + "bin" +
// the program's file name.
std::string programCopyPath(const std::string& stateDir);

// Copies the running program into stateDir and creates or replaces the daily
// task, then writes the marker file. Fails with "could not set up the daily
// model refresh: <cause>" (the copy failed), or with the same text followed by
// "; run --update by hand" (the scheduler refused, timed out or the marker
// could not be written). The task runs with the location variables of this
// run (locationEnvironment); a control character in the program copy's path
// or in one of those values fails before anything is written.
base::Status addSchedule(const std::string& stateDir);

// Deletes the task when a marker file shows that this program created it, then
// deletes the program copy unless the running program is that copy. Fails with
// "could not remove the daily refresh task: <cause>".
base::Status removeSchedule(const std::string& stateDir);

// Returns true iff the scheduler holds the task now. Never fails: a scheduler
// that cannot be asked counts as holding none.
bool scheduleExists();

}  // namespace setup
