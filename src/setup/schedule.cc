// The daily refresh task. The program copy, the marker file and the error texts
// are the same on every system; which scheduler holds the task, and how it is
// told, is chosen here from what the platform layer offers.
#include "setup/schedule.h"

#include <cstdio>
#include <vector>

#include "base/text.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "setup/mask.h"
#include "setup/task.h"
#include "targets/files.h"
#include "targets/paths.h"
#include "targets/target.h"

namespace setup {

namespace {

using platform::Scheduler;
using platform::SchedulerRun;

constexpr char kMarkerName[] = "model-refresh.task";
constexpr char kOtherMarkerName[] = "model-refresh.xml";
constexpr char kLogName[] = "model-refresh.log";
// The marker's second line when a systemd timer holds the task; a marker of
// one line (the form older versions wrote) stands for the system's last
// scheduler: crontab, or the Task Scheduler on Windows.
constexpr char kTimerMark[] = "systemd-timer";
constexpr size_t kLogLimit = 32 * 1024;
constexpr char kLogEntry[] = "== ";
const std::vector<std::string> kTaskArgs = {"--update", "--scheduled-update"};

// The error of a failed run: the scheduler's file name with its output made
// one line, or with the run's own error when it printed nothing.
base::Error schedulerError(Scheduler s, const SchedulerRun& run) {
  std::string text = base::trimSpace(safeLine(run.output));
  if (!text.empty()) return base::New(std::string(platform::SchedulerName(s)) + ": " + text);
  return base::Wrap(platform::SchedulerName(s), run.err.value_or(base::New("failed")));
}

base::Status removeFile(const std::string& path) {
  auto s = platform::CurrentEnv().remove(path);
  if (!s && base::Is(s.error(), base::ErrNotExist)) return {};
  return s;
}

// Copies the file at from to dest (mode 0700) by way of a unique temporary
// name, flushed, then renamed: a run that is killed or hits a size limit
// leaves the old copy. The kernel copies, so the program never passes through
// our memory.
base::Status copyFile(const std::string& from, const std::string& dest) {
  return targets::ReplaceWith(dest, 0700,
                              [&](platform::File& file) { return file.appendFrom(from); });
}

// Returns true iff dest is a regular file that the task can run and that
// holds the running program's very bytes. Any doubt counts as not.
bool holdsProgram(const std::string& self, const std::string& dest) {
  platform::Env& env = platform::CurrentEnv();
  auto info = env.lstat(dest);
  if (!info || info->type != platform::FileType::Regular) return false;
  // Off Windows the task runs the copy itself, which takes its execute bit.
  if (!platform::IsWindows() && (info->mode & 0100) == 0) return false;
  auto same = env.sameContent(self, dest);
  return same && *same;
}

// Puts the running program at dest, unless it is that very file or already
// holds its bytes (every install with the task calls this: the same version
// is not written and flushed again), and where the system has a windowless
// starter for the task, that starter next to it.
base::Status copyExecutable(const std::string& dest) {
  auto self = platform::ExecutablePath();
  if (!self) return base::Fail(self.error());
  if (!isRunningProgram(dest) && !holdsProgram(*self, dest)) {
    if (auto s = copyFile(*self, dest); !s) return s;
  }
  const std::string launcher = platform::LauncherFileName();
  if (launcher.empty()) return {};
  const std::string path = platform::JoinPath({platform::DirName(dest), launcher});
  // A starter the same as ours stays: it may be running the task right now.
  if (auto old = platform::CurrentEnv().readFile(path); old && *old == platform::LauncherImage()) {
    return {};
  }
  return targets::WriteFile(path, std::string(platform::LauncherImage()), 0700);
}

std::string unitDir() { return platform::JoinPath({targets::xdgConfigRoot(), "systemd", "user"}); }
std::string unitPath(const char* suffix) {
  return platform::JoinPath({unitDir(), std::string(kUnitName) + suffix});
}
const std::string kTimer = std::string(kUnitName) + ".timer";

// --- crontab: one line tagged with the task name ---

std::string cronTag() { return std::string("# ") + kTaskName; }

bool isTaskLine(std::string_view line) {
  const std::string t = cronTag();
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
  SchedulerRun run = platform::RunScheduler(Scheduler::kCrontab, {"-l"});
  if (!run.ok && run.err && run.output.find("no crontab for") != std::string::npos) {
    lines.clear();
    return SchedulerRun{true, "", std::nullopt};
  }
  if (run.ok) lines = splitLines(run.output);
  return run;
}

// Installs the table without the task's lines, plus `add` when it is not
// empty. With requireExisting, fails when the table held no line of the task.
SchedulerRun replaceTaskLine(const std::string& add, bool requireExisting) {
  std::vector<std::string> lines;
  if (SchedulerRun read = readTable(lines); !read.ok) return read;
  std::string table;
  bool found = false;
  for (const std::string& line : lines) {
    if (isTaskLine(line)) {
      found = true;
      continue;
    }
    table += line;
    table += '\n';
  }
  if (requireExisting && !found) {
    return SchedulerRun{false, "",
                        base::New(std::string("no ") + kTaskName + " line in the table")};
  }
  if (!add.empty()) table += add + "\n";
  return platform::RunScheduler(Scheduler::kCrontab, {"-"}, table);
}

// --- the definition each scheduler gets, built before anything is written ---

struct definition {
  Scheduler scheduler;
  std::string text;  // the crontab line, the service unit or the XML text
};

base::Result<definition> defineTask(Scheduler s, const TaskCommand& command) {
  base::Result<std::string> text = base::Fail("no scheduler");
  switch (s) {
    case Scheduler::kCrontab:
      text = cronLine(kTaskName, platform::HomeDir(), command);
      break;
    case Scheduler::kSystemdUser:
      text = serviceUnit(kTaskName, command);
      break;
    case Scheduler::kTaskScheduler:
      text = taskDefinition(kTaskName, command);
      break;
  }
  if (!text) return base::Fail(text.error());
  return definition{s, std::move(*text)};
}

SchedulerRun systemctl(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--user"};
  all.insert(all.end(), args.begin(), args.end());
  return platform::RunScheduler(Scheduler::kSystemdUser, all);
}

// Returns the scheduler the task goes to: the systemd user manager only when
// it answers, since a systemctl without one (a container, a minimal system)
// fails every call.
Scheduler chooseScheduler() {
  const std::vector<Scheduler> offered = platform::Schedulers();
  for (Scheduler s : offered) {
    if (s != Scheduler::kSystemdUser) return s;
    if (systemctl({"show", "--property=Version"}).ok) return s;
  }
  return offered.back();
}

base::Status writeUnits(const definition& d) {
  if (auto s = platform::CurrentEnv().mkdirAll(unitDir(), 0700); !s) return s;
  if (auto s = targets::WriteFile(unitPath(".service"), d.text, 0600); !s) return s;
  return targets::WriteFile(unitPath(".timer"), timerUnit(kTaskName), 0600);
}

void removeUnits() {
  (void)removeFile(unitPath(".timer"));
  (void)removeFile(unitPath(".service"));
  (void)systemctl({"daemon-reload"});
}

// Hands the definition to its scheduler; on failure, the error to report.
base::Status createTask(const definition& d, const std::string& stateDir) {
  const Scheduler s = d.scheduler;
  switch (s) {
    case Scheduler::kCrontab:
      if (SchedulerRun r = replaceTaskLine(d.text, false); !r.ok) {
        return base::Fail(schedulerError(s, r));
      }
      return {};
    case Scheduler::kSystemdUser: {
      if (auto w = writeUnits(d); !w) {
        removeUnits();
        return w;
      }
      SchedulerRun r = systemctl({"daemon-reload"});
      if (r.ok) r = systemctl({"enable", "--now", kTimer});
      if (!r.ok) {
        removeUnits();
        return base::Fail(schedulerError(s, r));
      }
      return {};
    }
    case Scheduler::kTaskScheduler: {
      // schtasks.exe reads the definition from a file, in UTF-16.
      platform::Env& f = platform::CurrentEnv();
      auto t = f.createTemp(stateDir, targets::kTempPrefix);
      if (!t) return base::Fail(t.error());
      const std::string tmp = (*t)->path();
      base::Status w = (*t)->append(utf16WithBOM(d.text));
      const base::Status closed = (*t)->close();
      if (w && !closed) w = closed;
      SchedulerRun r;
      if (w) r = platform::RunScheduler(s, {"/Create", "/F", "/TN", kTaskName, "/XML", tmp});
      (void)f.remove(tmp);
      if (!w) return w;
      if (!r.ok) return base::Fail(schedulerError(s, r));
      return {};
    }
  }
  return base::Fail("no scheduler");
}

SchedulerRun deleteTask(Scheduler s) {
  switch (s) {
    case Scheduler::kCrontab:
      return replaceTaskLine("", true);
    case Scheduler::kSystemdUser:
      return systemctl({"disable", "--now", kTimer});
    case Scheduler::kTaskScheduler:
      return platform::RunScheduler(s, {"/Delete", "/TN", kTaskName, "/F"});
  }
  return SchedulerRun{};
}

SchedulerRun queryTask(Scheduler s) {
  switch (s) {
    case Scheduler::kCrontab: {
      std::vector<std::string> lines;
      SchedulerRun run = readTable(lines);
      if (!run.ok) return run;
      for (const std::string& line : lines) {
        if (isTaskLine(line)) return run;
      }
      return SchedulerRun{false, "",
                          base::New(std::string("no ") + kTaskName + " line in the table")};
    }
    case Scheduler::kSystemdUser:
      return systemctl({"is-enabled", "--quiet", kTimer});
    case Scheduler::kTaskScheduler:
      return platform::RunScheduler(s, {"/Query", "/TN", kTaskName});
  }
  return SchedulerRun{};
}

// Deletes the task from scheduler s. A delete that fails while the task
// still exists is the error; one that fails because the task is gone is not.
base::Status unscheduleWith(Scheduler s) {
  SchedulerRun del = deleteTask(s);
  if (!del.ok && queryTask(s).ok) return base::Fail(schedulerError(s, del));
  if (s == Scheduler::kSystemdUser) removeUnits();
  return {};
}

// Takes a task of an older mechanism away after the task moved, as far as
// that scheduler still answers.
void dropLeftover(Scheduler s) {
  if (s == Scheduler::kCrontab && !platform::FindExecutable("crontab")) return;
  (void)unscheduleWith(s);
}

std::string markerText(Scheduler s) {
  std::string text = std::string(kTaskName) + "\n";
  if (s == Scheduler::kSystemdUser) text += std::string(kTimerMark) + "\n";
  return text;
}

Scheduler markedScheduler(const std::optional<std::string>& marker) {
  if (marker && marker->find(std::string("\n") + kTimerMark) != std::string::npos) {
    return Scheduler::kSystemdUser;
  }
  return platform::Schedulers().back();
}

base::Status unschedule(const std::string& stateDir) {
  const std::string markers[] = {platform::JoinPath({stateDir, kOtherMarkerName}),
                                 platform::JoinPath({stateDir, kMarkerName})};
  bool any = false;
  for (const std::string& m : markers) {
    auto info = platform::CurrentEnv().stat(m);
    if (info) {
      any = true;
    } else if (!base::Is(info.error(), base::ErrNotExist)) {
      return base::Fail(info.error());
    }
  }
  if (!any) return {};

  auto text = platform::CurrentEnv().readFile(markers[1]);
  const Scheduler s = markedScheduler(text ? std::optional<std::string>(*text) : std::nullopt);
  if (auto d = unscheduleWith(s); !d) return d;
  // A version that used crontab before the timer may have left its line.
  if (s == Scheduler::kSystemdUser) dropLeftover(Scheduler::kCrontab);

  std::vector<base::Error> errs;
  for (const std::string& m : markers) {
    if (auto r = removeFile(m); !r) errs.push_back(r.error());
  }
  if (!errs.empty()) return base::Fail(base::Join(std::move(errs)));
  return {};
}

base::Error setupError(base::Error cause) {
  return base::Wrap("could not set up the daily model refresh", std::move(cause));
}

std::string timeNow() {
  const platform::UtcTime t = platform::NowUtc();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d UTC", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buf;
}

}  // namespace

std::string programCopyPath(const std::string& stateDir) {
  return platform::JoinPath({stateDir, "bin", platform::ProgramFileName()});
}

bool isRunningProgram(const std::string& path) {
  auto self = platform::ExecutablePath();
  if (!self) return false;
  auto a = platform::CurrentEnv().stat(*self);
  auto b = platform::CurrentEnv().stat(path);
  return a && b && a->device == b->device && a->inode == b->inode;
}

std::optional<std::string> copysStateDir() {
  auto self = platform::ExecutablePath();
  if (!self) return std::nullopt;
  const std::string bin = platform::DirName(*self);
  if (base::toLower(platform::BaseName(*self)) != base::toLower(platform::ProgramFileName()) ||
      base::toLower(platform::BaseName(bin)) != "bin") {
    return std::nullopt;
  }
  const std::string dir = platform::DirName(bin);
  if (!platform::CurrentEnv().stat(platform::JoinPath({dir, kMarkerName}))) return std::nullopt;
  return dir;
}

bool scheduleExists() {
  for (Scheduler s : platform::Schedulers()) {
    if (queryTask(s).ok) return true;
  }
  return false;
}

base::Status addSchedule(const std::string& stateDir) {
  const std::string copy = programCopyPath(stateDir);
  const Scheduler s = chooseScheduler();
  // Where the system has a windowless starter, the task runs that, and it
  // runs the copy next to it.
  TaskCommand command{copy, kTaskArgs};
  if (const std::string launcher = platform::LauncherFileName(); !launcher.empty()) {
    command.program = platform::JoinPath({platform::DirName(copy), launcher});
  }
  // Everything the scheduler will be given is settled before anything is written.
  auto def = defineTask(s, command);
  if (!def) return base::Fail(setupError(def.error()));
  // An interrupted copy left a temporary as large as the program.
  targets::SweepTemporaries(platform::DirName(copy));
  if (auto c = copyExecutable(copy); !c) return base::Fail(setupError(c.error()));

  const std::string marker = platform::JoinPath({stateDir, kMarkerName});
  auto old = platform::CurrentEnv().readFile(marker);
  base::Status done = createTask(*def, stateDir);
  if (done) done = targets::WriteFile(marker, markerText(s), 0600);
  if (!done) {
    base::Error e = setupError(done.error());
    e.message += "; run --update by hand";
    return base::Fail(std::move(e));
  }
  if (old) {
    if (const Scheduler before = markedScheduler(*old); before != s) dropLeftover(before);
  }
  return {};
}

base::Status removeSchedule(const std::string& stateDir) {
  if (auto s = unschedule(stateDir); !s) {
    return base::Fail(base::Wrap("could not remove the daily refresh task", s.error()));
  }
  (void)removeFile(scheduledLogPath(stateDir));
  const std::string copy = programCopyPath(stateDir);
  targets::SweepTemporaries(platform::DirName(copy));
  if (platform::CurrentEnv().stat(copy) && !isRunningProgram(copy)) {
    (void)removeFile(copy);
    if (const std::string launcher = platform::LauncherFileName(); !launcher.empty()) {
      (void)removeFile(platform::JoinPath({platform::DirName(copy), launcher}));
    }
    (void)platform::CurrentEnv().remove(platform::DirName(copy));  // only when empty
  }
  return {};
}

std::string scheduledLogPath(const std::string& stateDir) {
  return platform::JoinPath({stateDir, kLogName});
}

base::Status appendScheduledRun(const std::string& stateDir, const std::string& report,
                                bool failed) {
  std::string entry = std::string(kLogEntry) + timeNow() + ": " + (failed ? "failed" : "ok") + "\n";
  entry += report;
  if (!entry.empty() && entry.back() != '\n') entry += '\n';
  if (entry.size() > kLogLimit) {
    entry.resize(kLogLimit - 1);
    entry += '\n';
  }
  const std::string path = scheduledLogPath(stateDir);
  std::string log = platform::CurrentEnv().readFile(path).value_or("");
  // Whole entries go, oldest first, until the new one fits.
  while (!log.empty() && log.size() + entry.size() > kLogLimit) {
    const size_t next = log.find(std::string("\n") + kLogEntry);
    log = next == std::string::npos ? "" : log.substr(next + 1);
  }
  return targets::WriteFile(path, log + entry, 0600);
}

std::optional<ScheduledRun> lastScheduledRun(const std::string& stateDir) {
  auto log = platform::CurrentEnv().readFile(scheduledLogPath(stateDir));
  if (!log) return std::nullopt;
  size_t at = log->rfind(std::string("\n") + kLogEntry);
  at = at == std::string::npos ? (log->starts_with(kLogEntry) ? 0 : std::string::npos) : at + 1;
  if (at == std::string::npos) return std::nullopt;
  const size_t end = log->find('\n', at);
  const std::string line =
      log->substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
  const size_t colon = line.rfind(": ");
  if (colon == std::string::npos) return std::nullopt;
  return ScheduledRun{line.substr(0, colon), line.substr(colon + 2) != "ok"};
}

}  // namespace setup
