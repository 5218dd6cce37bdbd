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
std::optional<edit> editFor(const std::string& path, const Snapshot& current, const Bytes& next,
                            const char* action) {
  if (!next) return std::nullopt;
  if (current.exists && *next == current.data) return std::nullopt;
  return edit{Change{path, action}, *next, current};
}

// Returns none unless the file exists and the user took its owner's write
// permission away; then "<path> is read-only, so the file was left
// unchanged" (ErrReadOnly).
base::Status checkWritable(const std::string& path, const Snapshot& current) {
  if (!current.exists || (current.info.mode & 0200) != 0) return {};
  return base::Fail(base::WithIdentity(ErrReadOnly, path + " " + ErrReadOnly.text));
}

// Adds one file's draft to drafts when asked for: every edit, and every
// existing file that stays as it is.
void addDraft(std::vector<Draft>* drafts, const std::string& path, const Snapshot& current,
              const std::optional<edit>& e) {
  if (drafts == nullptr || (!e && !current.exists)) return;
  Draft d{path, "", std::nullopt, e ? e->data : current.data};
  if (current.exists) d.Old = current.data;
  if (e) d.Action = e->change.Action;
  drafts->push_back(std::move(d));
}

// Returns the edits that take this system's entries out of every file, and
// the files' drafts when asked for.
base::Result<std::vector<edit>> computeRemoval(const tool& t, const Config& cfg,
                                               std::vector<Draft>* drafts) {
  std::vector<edit> edits;
  for (const file& f : t.files()) {
    auto current = ReadSnapshot(f.path);
    if (!current) return base::Fail(current.error());
    if (!current->exists || !f.drop) {
      addDraft(drafts, f.path, *current, std::nullopt);
      continue;
    }
    Config own;
    for (const Prior& p : cfg.Priors) {
      if (platform::PathKey(p.path) == platform::PathKey(f.path)) own.Priors.push_back(p);
    }
    auto next = f.drop(current->data, own);
    if (!next) return base::Fail(base::Wrap(f.path, next.error()));
    auto e = editFor(f.path, *current, *next, "remove");
    if (e) {
      if (auto ok = checkWritable(f.path, *current); !ok) return base::Fail(ok.error());
    }
    addDraft(drafts, f.path, *current, e);
    if (e) edits.push_back(std::move(*e));
  }
  return edits;
}

// Deletes what killed runs of ours left beside the tool's files (a temporary
// may hold a key). Apply and Remove run under the setup lock.
void sweepFolders(const tool& t) {
  for (const file& f : t.files()) {
    targets::SweepTemporaries(platform::DirName(f.path));
    if (auto real = platform::CurrentEnv().resolveLinks(f.path)) {
      targets::SweepTemporaries(platform::DirName(*real));
    }
  }
}

Outcome removeAll(const tool& t, const Config& cfg) {
  sweepFolders(t);
  auto edits = computeRemoval(t, cfg, nullptr);
  if (!edits) return Outcome{{}, edits.error()};
  return write(*edits, edits->empty() ? "No Harrowind entries found." : "");
}

}  // namespace

base::Result<std::vector<edit>> compute(const tool& t, const Config& cfg,
                                        std::vector<Prior>* replaced, std::vector<Draft>* drafts) {
  std::vector<edit> edits;
  Config own = cfg;
  own.Priors.clear();
  for (const file& f : t.files()) {
    auto current = ReadSnapshot(f.path);
    if (!current) return base::Fail(current.error());
    Bytes before;
    if (current->exists) before = current->data;
    std::vector<Prior> reported;
    own.replacing = [&](const std::string& place, const std::optional<std::string>& value) {
      reported.push_back(Prior{platform::PathKey(f.path), place, value});
    };
    auto next = f.apply(before, own);
    if (!next) return base::Fail(base::Wrap(f.path, next.error()));
    auto e = editFor(f.path, *current, *next, current->exists ? "update" : "create");
    if (e) {
      if (auto ok = checkWritable(f.path, *current); !ok) return base::Fail(ok.error());
    }
    addDraft(drafts, f.path, *current, e);
    if (e) {
      edits.push_back(std::move(*e));
      // Only a file that changes replaced anything of the user's.
      if (replaced) replaced->insert(replaced->end(), reported.begin(), reported.end());
    }
  }
  return edits;
}

Outcome write(const std::vector<edit>& edits, const std::string& note) {
  Outcome out;
  out.result.Note = note;
  // What each file held when its edit was computed; an edit made without a
  // read is taken against the file as it is now.
  std::vector<Snapshot> seen;
  for (const edit& e : edits) {
    if (e.seen) {
      if (auto s = CheckUnchanged(e.change.Path, *e.seen); !s) {
        out.error = s.error();
        return out;
      }
      seen.push_back(*e.seen);
      continue;
    }
    auto now = ReadSnapshot(e.change.Path);
    if (!now) {
      out.error = now.error();
      return out;
    }
    seen.push_back(std::move(*now));
  }

  std::vector<Staged> staged;
  // A backup is kept only for a file that was replaced: a failed attempt
  // leaves none behind, so that retries do not pile them up.
  std::vector<std::string> backups(edits.size());
  auto dropBackups = [&](size_t from) {
    for (size_t k = from; k < backups.size(); ++k) {
      if (backups[k].empty()) continue;
      (void)platform::CurrentEnv().remove(backups[k]);
      std::erase(out.result.Backups, backups[k]);
    }
  };
  auto fail = [&](const base::Error& err) {
    for (const Staged& s : staged) Discard(s);
    dropBackups(0);
    out.error = err;
    return out;
  };
  for (size_t i = 0; i < edits.size(); ++i) {
    if (seen[i].exists) {
      auto backup = BackupBytes(edits[i].change.Path, seen[i].data);
      if (!backup) return fail(backup.error());
      backups[i] = *backup;
      out.result.Backups.push_back(*backup);
    }
    auto s = Stage(edits[i].change.Path, edits[i].data, kNewFileMode);
    if (!s) return fail(s.error());
    staged.push_back(std::move(*s));
  }
  // All files once more, right before the first is replaced, so that no tool
  // is left half configured by a change that came in meanwhile.
  for (size_t i = 0; i < edits.size(); ++i) {
    if (auto s = CheckUnchanged(edits[i].change.Path, seen[i]); !s) return fail(s.error());
  }
  for (size_t i = 0; i < edits.size(); ++i) {
    if (auto s = Commit(staged[i]); !s) {
      for (size_t k = i + 1; k < staged.size(); ++k) Discard(staged[k]);
      dropBackups(i);
      out.error = s.error();
      return out;
    }
    out.result.Changes.push_back(edits[i].change);
    // The new content takes the file's name; its other names keep the old.
    if (seen[i].exists && seen[i].info.links > 1) {
      out.result.Warnings.push_back(edits[i].change.Path +
                                    " had other names (hard links); they keep the old content");
    }
    // The daily refresh backs up every changed file, so keep only the newest.
    PruneBackups(edits[i].change.Path);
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

Target NewTarget(tool t) {
  Target target;
  target.ID = t.id;
  target.Name = t.name;
  target.Kind = t.kind;
  target.Detect = [t]() { return t.detect ? t.detect() : Detection{}; };
  target.Plan = [t](const Config& cfg) -> base::Result<std::vector<Change>> {
    auto edits = compute(t, cfg);
    if (!edits) return base::Fail(edits.error());
    std::vector<Change> changes;
    for (const edit& e : *edits) changes.push_back(e.change);
    return changes;
  };
  target.Apply = [t](const Config& cfg) -> Outcome {
    sweepFolders(t);
    std::vector<Prior> replaced;
    auto edits = compute(t, cfg, &replaced);
    if (!edits) return Outcome{{}, edits.error()};
    if (cfg.recordReplaced && !edits->empty()) {
      if (auto kept = cfg.recordReplaced(replaced); !kept) return Outcome{{}, kept.error()};
    }
    Outcome out = write(*edits, edits->empty() ? "Already up to date." : t.note);
    out.result.Replaced = std::move(replaced);
    return out;
  };
  target.Remove = [t](const Config& cfg) { return removeAll(t, cfg); };
  target.Preview = [t](const Config& cfg, bool remove) -> base::Result<std::vector<Draft>> {
    std::vector<Draft> drafts;
    auto edits = remove ? computeRemoval(t, cfg, &drafts) : compute(t, cfg, nullptr, &drafts);
    if (!edits) return base::Fail(edits.error());
    return drafts;
  };
  target.ModelKey = [t](const Config&) -> base::Result<std::string> {
    if (!t.key) return base::Fail("no saved key");
    return t.key();
  };
  return target;
}

}  // namespace targets
