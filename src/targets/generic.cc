// The generic tool: reads every file of a tool, computes all new contents
// first, and only then backs up and writes the files that change.
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "targets/files.h"
#include "targets/target.h"

namespace targets {

namespace {

constexpr uint32_t kNewFileMode = 0600;

// Returns the edit for a file whose callback produced `next`, or nullopt when
// the file needs nothing.
std::optional<FileEdit> editFor(const std::string& path, const Snapshot& current, const Bytes& next,
                                const char* action) {
  if (!next) return std::nullopt;
  if (current.exists && *next == current.data) return std::nullopt;
  return FileEdit{Change{path, action}, *next, current};
}

// Returns none unless the file exists and the user took its owner's write
// permission away; then "<path> is read-only, so the file was left
// unchanged" (ErrReadOnly).
base::Status checkWritable(const std::string& path, const Snapshot& current) {
  if (!current.exists || (current.info.mode & 0200) != 0) return {};
  return base::Fail(base::WithIdentity(ErrReadOnly, path + " " + ErrReadOnly.text));
}

// Adds one file's draft: every edit, and every existing file that stays as it is.
void addDraft(std::vector<Draft>& drafts, const std::string& path, const Snapshot& current,
              const std::optional<FileEdit>& e) {
  if (!e && !current.exists) return;
  Draft d{path, "", std::nullopt, e ? e->data : current.data};
  if (current.exists) d.before = current.data;
  if (e) d.action = e->change.action;
  drafts.push_back(std::move(d));
}

// Returns the new bytes of one file, with what the adapter reported.
base::Result<Bytes> computeFile(const ConfigFile& f, const Snapshot& current, const Config& own,
                                Mode mode, FileReport& report) {
  if (mode == Mode::Remove) {
    if (!current.exists || !f.drop) return Bytes{};
    return f.drop(current.data, own);
  }
  Bytes before;
  if (current.exists) before = current.data;
  return f.apply(before, own, report);
}

// Deletes what killed runs of ours left beside the tool's files (a temporary
// may hold a key). Apply and Remove run under the setup lock.
void sweepFolders(const ToolSpec& t) {
  for (const ConfigFile& f : t.files()) {
    targets::SweepTemporaries(platform::DirName(f.path));
    if (auto real = platform::CurrentEnv().resolveLinks(f.path)) {
      targets::SweepTemporaries(platform::DirName(*real));
    }
  }
}

}  // namespace

std::vector<Change> changesOf(const Planned& planned) {
  std::vector<Change> changes;
  for (const FileEdit& e : planned.edits) changes.push_back(e.change);
  return changes;
}

base::Result<Planned> plan(const ToolSpec& t, const Config& cfg, Mode mode) {
  Planned out;
  // An install keeps no priors; a removal is given nothing but each file's own.
  Config own;
  if (mode == Mode::Install) own = cfg;
  own.priors.clear();
  for (const ConfigFile& f : t.files()) {
    auto current = ReadSnapshot(f.path);
    if (!current) return base::Fail(current.error());
    if (mode == Mode::Remove) {
      own.priors.clear();
      for (const Prior& p : cfg.priors) {
        if (platform::PathKey(p.path) == platform::PathKey(f.path)) own.priors.push_back(p);
      }
    }
    FileReport report;
    auto next = computeFile(f, *current, own, mode, report);
    if (!next) return base::Fail(base::Wrap(f.path, next.error()));
    const char* action = mode == Mode::Remove ? "remove" : current->exists ? "update" : "create";
    auto e = editFor(f.path, *current, *next, action);
    addDraft(out.drafts, f.path, *current, e);
    if (!e) continue;
    if (auto ok = checkWritable(f.path, *current); !ok) return base::Fail(ok.error());
    out.edits.push_back(std::move(*e));
    // Only a file that changes replaced anything of the user's.
    for (Replacement& r : report.replaced) {
      out.replaced.push_back(Prior{platform::PathKey(f.path), std::move(r.place),
                                   std::move(r.value), std::move(r.position), r.recorded});
    }
  }
  return out;
}

ToolWrite writeOf(const ToolSpec& t, Planned planned, Mode mode) {
  ToolWrite w;
  w.mode = mode;
  if (mode == Mode::Remove) {
    if (planned.edits.empty()) w.note = "No Harrowind entries found.";
  } else {
    w.note = planned.edits.empty() ? "Already up to date." : t.note;
    w.replaced = std::move(planned.replaced);
  }
  w.edits = std::move(planned.edits);
  return w;
}

Outcome carryOut(const ToolSpec& t, Planned planned, Mode mode) {
  return finishTool(writeOf(t, std::move(planned), mode));
}

base::Result<ToolWrite> prepare(const ToolSpec& t, const Config& cfg, Mode mode) {
  sweepFolders(t);
  auto planned = plan(t, cfg, mode);
  if (!planned) return base::Fail(planned.error());
  return writeOf(t, std::move(*planned), mode);
}

base::Status stageTool(ToolWrite& w) {
  auto staged = stageWrite(std::move(w.edits));
  w.edits.clear();
  if (!staged) return base::Fail(staged.error());
  w.staged = std::move(*staged);
  return {};
}

Outcome finishTool(ToolWrite w) {
  if (!w.staged) {
    if (auto s = stageTool(w); !s) return stagingFailed(std::move(w), s.error());
  }
  Outcome out = commitWrite(std::move(*w.staged), w.note);
  if (w.mode == Mode::Install) out.result.replaced = std::move(w.replaced);
  return out;
}

Outcome stagingFailed(ToolWrite w, base::Error err) {
  Outcome out;
  out.result.note = std::move(w.note);
  if (w.mode == Mode::Install) out.result.replaced = std::move(w.replaced);
  out.error = std::move(err);
  return out;
}

Outcome apply(const ToolSpec& t, const Config& cfg, const KeepReplaced& keep) {
  auto w = prepare(t, cfg, Mode::Install);
  if (!w) return Outcome{{}, w.error()};
  if (keep && !w->edits.empty()) {
    if (auto kept = keep(w->replaced); !kept) return Outcome{{}, kept.error()};
  }
  return finishTool(std::move(*w));
}

Outcome remove(const ToolSpec& t, const Config& cfg) {
  auto w = prepare(t, cfg, Mode::Remove);
  if (!w) return Outcome{{}, w.error()};
  return finishTool(std::move(*w));
}

Detection detect(const ToolSpec& t) { return t.detect ? t.detect() : Detection{}; }

base::Result<std::string> modelKey(const ToolSpec& t) {
  if (!t.key) return base::Fail("no saved key");
  return t.key();
}

Outcome write(const std::vector<FileEdit>& edits, const std::string& note) {
  auto staged = stageWrite(edits);
  if (!staged) {
    Outcome out;
    out.result.note = note;
    out.error = staged.error();
    return out;
  }
  return commitWrite(std::move(*staged), note);
}

base::Result<StagedWrite> stageWrite(std::vector<FileEdit> edits) {
  StagedWrite out;
  // What each file held when its edit was computed; an edit made without a
  // read is taken against the file as it is now.
  for (const FileEdit& e : edits) {
    if (e.seen) {
      if (auto s = CheckUnchanged(e.change.path, *e.seen); !s) return base::Fail(s.error());
      out.seen.push_back(*e.seen);
      continue;
    }
    auto now = ReadSnapshot(e.change.path);
    if (!now) return base::Fail(now.error());
    out.seen.push_back(std::move(*now));
  }
  out.edits = std::move(edits);
  // A backup is kept only for a file that was replaced: a failed attempt
  // leaves none behind, so that retries do not pile them up.
  out.backups.resize(out.edits.size());
  for (size_t i = 0; i < out.edits.size(); ++i) {
    const FileEdit& e = out.edits[i];
    if (out.seen[i].exists) {
      auto backup = BackupBytes(e.change.path, out.seen[i].data);
      if (!backup) {
        discardWrite(out);
        return base::Fail(backup.error());
      }
      out.backups[i] = *backup;
    }
    auto s = Stage(e.change.path, e.data, kNewFileMode);
    if (!s) {
      discardWrite(out);
      return base::Fail(s.error());
    }
    out.staged.push_back(std::move(*s));
  }
  // The new bytes wait on disk now; a run holds many tools' staged writes at
  // once, so their copies in memory go.
  for (FileEdit& e : out.edits) std::string().swap(e.data);
  return out;
}

void discardWrite(const StagedWrite& staged) {
  for (const Staged& s : staged.staged) Discard(s);
  for (const std::string& b : staged.backups) {
    if (!b.empty()) (void)platform::CurrentEnv().remove(b);
  }
}

Outcome commitWrite(StagedWrite staged, const std::string& note) {
  Outcome out;
  out.result.note = note;
  const std::vector<FileEdit>& edits = staged.edits;
  // All files once more, right before the first is replaced, so that no tool
  // is left half configured by a change that came in meanwhile.
  for (size_t i = 0; i < edits.size(); ++i) {
    if (auto s = CheckUnchanged(edits[i].change.path, staged.seen[i]); !s) {
      discardWrite(staged);
      out.error = s.error();
      return out;
    }
  }
  for (size_t i = 0; i < edits.size(); ++i) {
    if (auto s = Commit(staged.staged[i]); !s) {
      for (size_t k = i + 1; k < staged.staged.size(); ++k) Discard(staged.staged[k]);
      // The files not replaced keep no backup.
      for (size_t k = i; k < staged.backups.size(); ++k) {
        if (!staged.backups[k].empty()) (void)platform::CurrentEnv().remove(staged.backups[k]);
      }
      out.error = s.error();
      return out;
    }
    if (!staged.backups[i].empty()) out.result.backups.push_back(staged.backups[i]);
    out.result.changes.push_back(edits[i].change);
    // The new content takes the file's name; its other names keep the old.
    if (staged.seen[i].exists && staged.seen[i].info.links > 1) {
      out.result.warnings.push_back(edits[i].change.path +
                                    " had other names (hard links); they keep the old content");
    }
    // The daily refresh backs up every changed file, so keep only the newest.
    PruneBackups(edits[i].change.path);
  }
  return out;
}

std::vector<std::string> fileIdentities(const ToolSpec& t) {
  platform::Env& env = platform::CurrentEnv();
  std::vector<std::string> out;
  for (const ConfigFile& f : t.files()) {
    out.push_back("path " + platform::PathKey(f.path));
    if (auto real = env.resolveLinks(f.path)) out.push_back("path " + platform::PathKey(*real));
    if (auto info = env.stat(f.path)) {
      out.push_back("file " + std::to_string(info->device) + ":" + std::to_string(info->inode));
    }
  }
  return out;
}

base::Result<OptionalFile> readOptional(const std::string& path) {
  auto data = ReadFile(path);
  if (!data) {
    if (base::Is(data.error(), base::ErrNotExist)) return OptionalFile{};
    return base::Fail(data.error());
  }
  return OptionalFile{std::move(*data), true};
}

}  // namespace targets
