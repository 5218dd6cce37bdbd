// What the daily task runs and how each scheduler is told about it: the
// crontab line, the systemd service and timer pair, and the Task Scheduler's
// XML definition. Texts only; setup/schedule hands them to the schedulers.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace setup {

// The program and its arguments that the task runs.
struct TaskCommand {
  std::string program;
  std::vector<std::string> args;
};

// The name of the systemd units, after the task: the service and the timer
// are this name followed by ".service" and ".timer".
inline constexpr char kUnitName[] = "harrowind-model-refresh";

// Returns the crontab line of the task tagged "# " + name at its end: daily at
// 12:00, HOME assigned first (cron gives a command next to no environment),
// then the program, each single-quoted for the shell with "%" escaped for
// cron. Fails, naming the value, when the home or the program holds a control
// character (it would end the line) or a backslash before "%", which cron
// reads as a cut of the command whatever the quoting.
base::Result<std::string> cronLine(const std::string& name, const std::string& home,
                                   const TaskCommand& command);

// Returns the systemd service unit that runs the command once. Fails when the
// program holds a control character.
base::Result<std::string> serviceUnit(const std::string& name, const TaskCommand& command);

// Returns the systemd timer unit: daily at 12:00 local time, caught up at the
// next start when the machine was off or asleep, spread by a few minutes.
std::string timerUnit(const std::string& name);

// Returns the Task Scheduler definition of the task as UTF-8 text: daily at
// 12:00 local time, started as soon as possible after a missed start, on
// battery as well, stopped after an hour, with the program and its arguments
// in their own fields. Fails when the program holds a control character, or
// two "%" that the Task Scheduler could take for a variable to expand.
base::Result<std::string> taskDefinition(const std::string& name, const TaskCommand& command);

// Returns text in UTF-16 little-endian with a byte-order mark, as schtasks.exe
// reads an XML definition. Bytes that are not UTF-8 become U+FFFD.
std::string utf16WithBOM(std::string_view text);

}  // namespace setup
