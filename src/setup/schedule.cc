// The daily refresh task. The program copy and the marker file are the same on
// every system; the scheduler off Windows is the user's crontab, whose table is
// read with "crontab -l", edited line by line and installed with "crontab -".
#include "setup/schedule.h"

#include <chrono>

#include "base/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "setup/config.h"
#include "setup/mask.h"
#include "targets/files.h"

namespace setup {

namespace {

constexpr std::chrono::seconds kSchedulerLimit{12};
constexpr char kMarkerName[] = "model-refresh.task";
constexpr char kOtherMarkerName[] = "model-refresh.xml";
constexpr char kScheduler[] = "crontab";
constexpr char kProgramFile[] = "harrowind-setup";

// One run of the scheduler: whether it succeeded, what it printed, and why it
// failed when it did.
struct schedulerRun {
  bool ok = false;
  std::string output;
  std::optional<base::Error> err;
};

schedulerRun runScheduler(const std::vector<std::string>& args, const std::string& input) {
  schedulerRun run;
  auto path = platform::FindExecutable(kScheduler);
  if (!path) {
    run.err = base::New("executable file not found in $PATH");
    return run;
  }
  auto r = platform::RunProgram(*path, args, input, kSchedulerLimit);
  if (!r) {
    run.err = r.error();
    return run;
  }
  run.output = r->output;
  if (r->exitCode != 0) {
    run.err = base::New("exit status " + std::to_string(r->exitCode));
    return run;
  }
  run.ok = true;
  return run;
}

// The error of a failed run: the scheduler's file name with its output made
// one line, or with the run's own error when it printed nothing.
base::Error schedulerError(const schedulerRun& run) {
  std::string text = base::trimSpace(safeLine(run.output, targets::Config{}));
  if (!text.empty()) return base::New(std::string(kScheduler) + ": " + text);
  return base::Wrap(kScheduler, run.err.value_or(base::New("failed")));
}

// A crontab table that the user does not have yet reads as empty.
bool noTableYet(const schedulerRun& run) {
  return run.output.find("no crontab for") != std::string::npos;
}

std::string tag() { return std::string("# ") + kTaskName; }

bool isTaskLine(std::string_view line) {
  const std::string t = tag();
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
base::Result<std::vector<std::string>> readTable() {
  schedulerRun run = runScheduler({"-l"}, "");
  if (!run.ok) {
    if (run.err && noTableYet(run)) return std::vector<std::string>{};
    return base::Fail(schedulerError(run));
  }
  return splitLines(run.output);
}

// Installs the table without the task's lines, plus `add` when it is not empty.
// With requireExisting, fails when the table held no line of the task.
base::Status replaceTaskLine(const std::string& add, bool requireExisting) {
  auto lines = readTable();
  if (!lines) return base::Fail(lines.error());
  std::string table;
  bool found = false;
  for (const std::string& line : *lines) {
    if (isTaskLine(line)) {
      found = true;
      continue;
    }
    table += line;
    table += '\n';
  }
  if (requireExisting && !found) {
    return base::Fail(std::string(kScheduler) + ": no " + kTaskName + " line in the table");
  }
  if (!add.empty()) table += add + "\n";
  schedulerRun run = runScheduler({"-"}, table);
  if (!run.ok) return base::Fail(schedulerError(run));
  return {};
}

base::Status copyExecutable(const std::string& dest) {
  auto self = platform::ExecutablePath();
  if (!self) return base::Fail(self.error());
  if (*self == dest) return {};
  const platform::FileOps& f = platform::Files();
  // Copied by the kernel into a unique temporary name, flushed, then renamed:
  // the program never passes through our memory, and a run that is killed or
  // hits a size limit leaves the old copy, and the next run sweeps its temporary.
  const std::string dir = platform::DirName(dest);
  if (auto s = f.mkdirAll(dir, 0700); !s) return s;
  auto t = f.createTemp(dir, ".harrowind-");
  if (!t) return base::Fail(t.error());
  const auto [h, tmp] = *t;
  base::Status s = f.copyInto(*self, h);
  if (s) s = f.chmod(h, 0700);
  if (s) s = f.sync(h);
  const base::Status closed = f.close(h);
  if (s && !closed) s = closed;
  if (s) s = f.rename(tmp, dest);
  if (!s) (void)f.remove(tmp);
  return s;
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

bool hasControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// A line break in any part of the command would end the scheduler's line and
// start another command of the attacker's choosing, so such text is refused
// whatever the scheduler.
base::Status checkCommandText(const std::string& copy, const std::vector<variable>& env) {
  if (hasControl(copy)) return base::Fail("the program copy's path holds a control character");
  for (const variable& v : env) {
    if (hasControl(v.second)) return base::Fail(v.first + " holds a control character");
  }
  return {};
}

base::Status removeFile(const std::string& path) {
  auto s = platform::Files().remove(path);
  if (!s && base::Is(s.error(), base::ErrNotExist)) return {};
  return s;
}

base::Status unschedule(const std::string& stateDir) {
  const std::string markers[] = {platform::JoinPath({stateDir, kOtherMarkerName}),
                                 platform::JoinPath({stateDir, kMarkerName})};
  bool any = false;
  for (const std::string& m : markers) {
    auto info = platform::Files().stat(m);
    if (info) {
      any = true;
    } else if (!base::Is(info.error(), base::ErrNotExist)) {
      return base::Fail(info.error());
    }
  }
  if (!any) return {};

  if (auto del = replaceTaskLine("", true); !del && scheduleExists()) return del;

  std::vector<base::Error> errs;
  for (const std::string& m : markers) {
    if (auto s = removeFile(m); !s) errs.push_back(s.error());
  }
  if (!errs.empty()) return base::Fail(base::Join(std::move(errs)));
  return {};
}

}  // namespace

std::string programCopyPath(const std::string& stateDir) {
  return platform::JoinPath({stateDir, "bin", kProgramFile});
}

std::string cronLine(const std::string& programPath, const std::vector<variable>& env) {
  std::string assignments;
  for (const variable& v : env) assignments += v.first + "=" + cronQuote(v.second) + " ";
  return "0 12 * * * " + assignments + cronQuote(programPath) + " --update --scheduled-update " +
         tag();
}

bool scheduleExists() {
  auto lines = readTable();
  if (!lines) return false;
  for (const std::string& line : *lines) {
    if (isTaskLine(line)) return true;
  }
  return false;
}

base::Status addSchedule(const std::string& stateDir) {
  const std::string copy = programCopyPath(stateDir);
  // The scheduled run starts with a bare environment; it gets the locations
  // this run used, so it finds the same state and the same tool files.
  const std::vector<variable> env = locationEnvironment();
  if (auto s = checkCommandText(copy, env); !s) {
    return base::Fail(base::Wrap("could not set up the daily model refresh", s.error()));
  }
  if (auto s = copyExecutable(copy); !s) {
    return base::Fail(base::Wrap("could not set up the daily model refresh", s.error()));
  }
  base::Status s = replaceTaskLine(cronLine(copy, env), false);
  if (s) {
    s = targets::WriteFile(platform::JoinPath({stateDir, kMarkerName}),
                           std::string(kTaskName) + "\n", 0600);
  }
  if (!s) {
    base::Error e = base::Wrap("could not set up the daily model refresh", s.error());
    e.message += "; run --update by hand";
    return base::Fail(std::move(e));
  }
  return {};
}

base::Status removeSchedule(const std::string& stateDir) {
  if (auto s = unschedule(stateDir); !s) {
    return base::Fail(base::Wrap("could not remove the daily refresh task", s.error()));
  }
  const std::string copy = programCopyPath(stateDir);
  if (auto self = platform::ExecutablePath(); self && *self != copy) {
    (void)removeFile(copy);
    (void)platform::Files().remove(platform::DirName(copy));  // only when empty
  }
  return {};
}

}  // namespace setup
