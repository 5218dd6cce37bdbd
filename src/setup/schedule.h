// The daily model refresh task: a copy of this program in the state directory
// and a scheduler entry that runs it with --update --scheduled-update, plus the
// small log that scheduled runs leave behind.
#pragma once

#include <optional>
#include <string>

#include "base/error.h"

namespace setup {

// The scheduler's name for the task.
inline constexpr char kTaskName[] = "Harrowind Model Refresh";

// Returns the path of the program copy that the task runs: stateDir + "bin" +
// the program's file name.
std::string programCopyPath(const std::string& stateDir);

// Copies the running program into stateDir and creates or replaces the daily
// task with the first scheduler that the system offers (on Windows the Task
// Scheduler; elsewhere a systemd user timer when the user manager answers,
// else a crontab line), then writes the marker file, which names the
// mechanism. A task left by another mechanism is then taken away. Fails with
// "could not set up the daily model refresh: <cause>" (the copy failed, or the
// copy's path cannot be put in the task), or with the same text followed by
// "; run --update by hand" (the scheduler refused, timed out or the marker
// could not be written).
base::Status addSchedule(const std::string& stateDir);

// Deletes the task with the mechanism the marker file names, when there is a
// marker, then deletes the program copy unless the running program is that
// copy, and the log of scheduled runs. Fails with "could not remove the daily
// refresh task: <cause>".
base::Status removeSchedule(const std::string& stateDir);

// Returns true iff a scheduler of this system holds the task now. Never fails:
// a scheduler that cannot be asked counts as holding none.
bool scheduleExists();

// Returns true iff the running program is the file at path: the same file by
// device and file number (volume serial and file index on Windows), however
// either path is spelled. False when either cannot be looked at.
bool isRunningProgram(const std::string& path);

// Returns the state directory D when the running program is the program copy
// D + "bin" + its file name and D holds the task's marker: the task runs the
// copy with whatever environment its scheduler gives, and the copy belongs to
// the state it was installed for. Nullopt otherwise.
std::optional<std::string> copysStateDir();

// The last entry of the scheduled runs' log.
struct ScheduledRun {
  std::string when;  // "2026-12-15 12:00:03 UTC"
  bool failed = false;
};

// Returns the path of the log of scheduled runs: stateDir + "model-refresh.log".
std::string scheduledLogPath(const std::string& stateDir);

// Appends one scheduled run's report (the lines printed, which carry no keys)
// under a line with the time and the run's result, dropping the oldest
// entries whole so that the log stays within 32 KiB. Fails with the write's
// error.
base::Status appendScheduledRun(const std::string& stateDir, const std::string& report,
                                bool failed);

// Returns the last scheduled run that the log records; nullopt when there is
// no log or no entry in it. Never fails.
std::optional<ScheduledRun> lastScheduledRun(const std::string& stateDir);

}  // namespace setup
