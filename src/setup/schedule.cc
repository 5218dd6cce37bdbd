// The daily refresh task. The program copy and the marker file are the same on
// every system; the scheduler itself (schtasks.exe, or the user's crontab) is
// the platform layer's.
#include "setup/schedule.h"

#include <chrono>

#include "base/text.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/scheduler.h"
#include "setup/config.h"
#include "setup/mask.h"
#include "targets/files.h"

namespace setup {

namespace {

constexpr char kMarkerName[] = "model-refresh.task";
constexpr char kOtherMarkerName[] = "model-refresh.xml";
const std::vector<std::string> kTaskArgs = {"--update", "--scheduled-update"};

// The error of a failed run: the scheduler's file name with its output made
// one line, or with the run's own error when it printed nothing.
base::Error schedulerError(const platform::SchedulerRun& run) {
  std::string text = base::trimSpace(safeLine(run.output, targets::Config{}));
  if (!text.empty()) return base::New(std::string(platform::SchedulerName()) + ": " + text);
  return base::Wrap(platform::SchedulerName(), run.err.value_or(base::New("failed")));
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
  auto t = f.createTemp(dir, targets::kTempPrefix);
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

bool hasControl(std::string_view text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// A line break in any part of the command would end the scheduler's line and
// start another command of the attacker's choosing, so such text is refused
// whatever the scheduler.
base::Status checkCommandText(const std::string& copy,
                              const std::vector<std::pair<std::string, std::string>>& env) {
  if (hasControl(copy)) return base::Fail("the program copy's path holds a control character");
  for (const auto& v : env) {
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

  if (platform::SchedulerRun del = platform::DeleteTask(kTaskName); !del.ok && scheduleExists()) {
    return base::Fail(schedulerError(del));
  }

  std::vector<base::Error> errs;
  for (const std::string& m : markers) {
    if (auto s = removeFile(m); !s) errs.push_back(s.error());
  }
  if (!errs.empty()) return base::Fail(base::Join(std::move(errs)));
  return {};
}

}  // namespace

std::string programCopyPath(const std::string& stateDir) {
  return platform::JoinPath({stateDir, "bin", platform::ProgramFileName()});
}

bool scheduleExists() { return platform::QueryTask(kTaskName).ok; }

base::Status addSchedule(const std::string& stateDir) {
  const std::string copy = programCopyPath(stateDir);
  // The scheduled run starts with a bare environment; it gets the locations
  // this run used, so it finds the same state and the same tool files.
  const auto env = locationEnvironment();
  if (auto s = checkCommandText(copy, env); !s) {
    return base::Fail(base::Wrap("could not set up the daily model refresh", s.error()));
  }
  // An interrupted copy left a temporary as large as the program.
  targets::SweepTemporaries(platform::DirName(copy));
  if (auto s = copyExecutable(copy); !s) {
    return base::Fail(base::Wrap("could not set up the daily model refresh", s.error()));
  }
  base::Status s;
  if (platform::SchedulerRun run = platform::CreateDailyTask(kTaskName, {copy, kTaskArgs, env});
      !run.ok) {
    s = base::Fail(schedulerError(run));
  } else {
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
  targets::SweepTemporaries(platform::DirName(copy));
  if (auto self = platform::ExecutablePath(); self && *self != copy) {
    (void)removeFile(copy);
    (void)platform::Files().remove(platform::DirName(copy));  // only when empty
  }
  return {};
}

}  // namespace setup
