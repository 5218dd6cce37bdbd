// The daily task off Windows: one line in the user's crontab, tagged at its
// end with the task name. The table is read with "crontab -l", edited line by
// line and installed with "crontab -"; the same 12-second limit applies.
#include <chrono>

#include "platform/process.h"
#include "platform/scheduler.h"

namespace platform {

namespace {

constexpr std::chrono::seconds kSchedulerLimit{12};
constexpr char kScheduler[] = "crontab";

SchedulerRun runCrontab(const std::vector<std::string>& args, const std::string& input) {
  SchedulerRun run;
  auto path = FindExecutable(kScheduler);
  if (!path) {
    run.err = base::New("executable file not found in $PATH");
    return run;
  }
  return SchedulerRunOf(RunProgram(*path, args, input, kSchedulerLimit));
}

std::string tag(const std::string& name) { return "# " + name; }

bool isTaskLine(std::string_view line, const std::string& name) {
  const std::string t = tag(name);
  return line.size() >= t.size() && line.substr(line.size() - t.size()) == t;
}

std::vector<std::string> splitLines(const std::string& table) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < table.size()) {
    size_t nl = table.find('\n', start);
    if (nl == std::string::npos) nl = table.size();
    lines.push_back(table.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

// Reads the current table; a user without one has an empty table.
SchedulerRun readTable(std::vector<std::string>& lines) {
  SchedulerRun run = runCrontab({"-l"}, "");
  if (!run.ok && run.err && run.output.find("no crontab for") != std::string::npos) {
    lines.clear();
    return SchedulerRun{true, "", std::nullopt};
  }
  if (run.ok) lines = splitLines(run.output);
  return run;
}

// Installs the table without the task's lines, plus `add` when it is not
// empty. With requireExisting, fails when the table held no line of the task.
SchedulerRun replaceTaskLine(const std::string& name, const std::string& add,
                             bool requireExisting) {
  std::vector<std::string> lines;
  if (SchedulerRun read = readTable(lines); !read.ok) return read;
  std::string table;
  bool found = false;
  for (const std::string& line : lines) {
    if (isTaskLine(line, name)) {
      found = true;
      continue;
    }
    table += line;
    table += '\n';
  }
  if (requireExisting && !found) {
    return SchedulerRun{false, "", base::New("no " + name + " line in the table")};
  }
  if (!add.empty()) table += add + "\n";
  return runCrontab({"-"}, table);
}

// Returns text single-quoted for the shell, with "%" escaped for cron.
std::string cronQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else if (c == '%') {
      quoted += "\\%";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

const char* SchedulerName() { return kScheduler; }

const char* ProgramFileName() { return "harrowind-setup"; }

std::string CronLine(const std::string& name, const TaskCommand& command) {
  std::string line = "0 12 * * * ";
  for (const auto& [variable, value] : command.env) line += variable + "=" + cronQuote(value) + " ";
  line += cronQuote(command.program);
  for (const std::string& a : command.args) line += " " + a;
  return line + " " + tag(name);
}

SchedulerRun CreateDailyTask(const std::string& name, const TaskCommand& command) {
  return replaceTaskLine(name, CronLine(name, command), false);
}

SchedulerRun DeleteTask(const std::string& name) { return replaceTaskLine(name, "", true); }

SchedulerRun QueryTask(const std::string& name) {
  std::vector<std::string> lines;
  SchedulerRun run = readTable(lines);
  if (!run.ok) return run;
  for (const std::string& line : lines) {
    if (isTaskLine(line, name)) return run;
  }
  return SchedulerRun{false, "", base::New("no " + name + " line in the table")};
}

}  // namespace platform
