// Safe writes: a timestamped backup before each write and an atomic replace
// through a temporary file, so a failure at any step leaves the old file as it was.
#include "targets/files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/os.h"
#include "platform/process.h"
#include "platform/retry.h"

namespace targets {

namespace {

// The UTC stamp of a backup's name, d for a digit: date, "T", time of day,
// then nanoseconds, as in 20251216T063832.123456789Z. Its fixed width keeps
// backup names sorted in time order.
constexpr std::string_view kBackupStampShape = "ddddddddTdddddd.dddddddddZ";

std::string backupSuffix(const platform::UtcTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, ".harrowind-backup-%04d%02d%02dT%02d%02d%02d.%09lldZ", t.year,
                t.month, t.day, t.hour, t.minute, t.second, static_cast<long long>(t.nanos));
  return buf;
}

Fill bytes(const std::string& data) {
  return [&data](platform::File& file) { return file.append(data); };
}

constexpr char kBackupMark[] = ".harrowind-backup-";

// A temporary this old belongs to a run that died: a live write finishes in
// well under a second.
constexpr int64_t kStaleNanos = int64_t{10} * 60 * 1000000000;

int64_t nowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Removes temporaries of ours in dir that are at least minAge nanoseconds
// old. Nothing that is not a regular file is touched.
void sweep(const std::string& dir, int64_t minAge) {
  platform::Env& f = platform::CurrentEnv();
  auto names = f.listDir(dir);
  if (!names) return;
  const int64_t now = nowNanos();
  for (const std::string& name : *names) {
    if (!IsTempName(name)) continue;
    const std::string path = platform::JoinPath({dir, name});
    auto info = f.lstat(path);
    if (!info || info->type != platform::FileType::Regular) continue;
    if (now - info->mtimeNanos < minAge) continue;
    (void)f.remove(path);
  }
}

// Returns the name that the chain of links from path ends at when that name
// does not exist yet, so that a write creates it there and the links stay.
// Fails with the error of a step, or when the chain is too long (a loop).
base::Result<std::string> missingLinkTarget(std::string path) {
  platform::Env& f = platform::CurrentEnv();
  for (int hop = 0; hop < 40; ++hop) {
    auto info = f.lstat(path);
    if (!info) {
      if (base::Is(info.error(), base::ErrNotExist)) return path;
      return base::Fail(info.error());
    }
    if (info->type != platform::FileType::Symlink) {
      return base::Fail(base::New("resolve " + path + ": not a symbolic link"));
    }
    auto to = f.readLink(path);
    if (!to) return base::Fail(to.error());
    path = platform::IsAbsPath(*to) ? *to : platform::JoinPath({platform::DirName(path), *to});
  }
  return base::Fail(base::New("resolve " + path + ": too many levels of symbolic links"));
}

}  // namespace

bool IsTempName(std::string_view name) {
  if (!name.starts_with(kTempPrefix)) return false;
  name.remove_prefix(sizeof kTempPrefix - 1);
  if (name.size() < 6 || name.size() > 8) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

void SweepTemporaries(const std::string& dir) { sweep(dir, 0); }

base::Result<std::string> WriteTemp(const std::string& dir, uint32_t bits, const Fill& fill) {
  platform::Env& f = platform::CurrentEnv();
  auto tmp = f.createTemp(dir, kTempPrefix);
  if (!tmp) return base::Fail(tmp.error());
  platform::File& file = **tmp;
  const std::string path = file.path();
  // The bits are set even when filling failed, and the file is closed in any
  // case, so that every step's error is told.
  std::vector<base::Error> errs;
  if (auto s = fill(file); !s) {
    errs.push_back(s.error());
  } else {
    if (auto s = file.setMode(bits); !s) errs.push_back(s.error());
    if (auto s = file.sync(); !s) errs.push_back(s.error());
  }
  if (auto s = file.close(); !s) errs.push_back(s.error());
  tmp->reset();
  if (errs.empty()) return path;
  (void)f.remove(path);
  return base::Fail(base::Join(std::move(errs)));
}

base::Status ReplaceWith(const std::string& path, uint32_t bits, const Fill& fill) {
  platform::Env& f = platform::CurrentEnv();
  const std::string dir = platform::DirName(path);
  if (auto s = f.mkdirAll(dir, 0700); !s) return s;
  auto tmp = WriteTemp(dir, bits, fill);
  if (!tmp) return base::Fail(tmp.error());
  base::Status s = f.rename(*tmp, path);
  if (!s) (void)f.remove(*tmp);
  return s;
}

base::Error InUse(const std::string& path) {
  return base::WithIdentity(platform::ErrInUse, path + " is in use by another program");
}

base::Result<std::string> ReadFile(const std::string& path) {
  auto r = platform::RetryWhileInUse([&] { return platform::CurrentEnv().readFile(path); });
  if (!r && base::Is(r.error(), platform::ErrInUse)) return base::Fail(InUse(path));
  return r;
}

base::Result<Snapshot> ReadSnapshot(const std::string& path) {
  auto r = platform::RetryWhileInUse([&] { return platform::CurrentEnv().readFileInfo(path); });
  if (!r) {
    if (base::Is(r.error(), base::ErrNotExist)) return Snapshot{};
    if (base::Is(r.error(), platform::ErrInUse)) return base::Fail(InUse(path));
    return base::Fail(r.error());
  }
  return Snapshot{true, std::move(r->first), r->second};
}

base::Status CheckUnchanged(const std::string& path, const Snapshot& seen) {
  auto now = ReadSnapshot(path);
  if (!now) return base::Fail(now.error());
  bool same = now->exists == seen.exists;
  if (same && seen.exists) {
    const platform::FileInfo& a = now->info;
    const platform::FileInfo& b = seen.info;
    // The identity tells most changes at once; the bytes settle a rewrite in
    // place within one tick of a coarse clock.
    same = a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtimeNanos == b.mtimeNanos && now->data == seen.data;
  }
  if (same) return {};
  return base::Fail(base::Wrap(path, base::FromSentinel(ErrChanged)));
}

base::Result<std::string> Backup(const std::string& path) {
  auto content = ReadFile(path);
  if (!content) {
    if (base::Is(content.error(), base::ErrNotExist)) return std::string();
    return base::Fail(content.error());
  }
  return BackupBytes(path, *content);
}

base::Result<std::string> BackupBytes(const std::string& path, const std::string& data) {
  platform::Env& f = platform::CurrentEnv();
  std::string name = path + backupSuffix(platform::NowUtc());
  auto tmp = WriteTemp(platform::DirName(path), 0600, bytes(data));
  if (!tmp) return base::Fail(tmp.error());
  if (auto s = f.moveNoReplace(*tmp, name); !s) {
    (void)f.remove(*tmp);
    return base::Fail(s.error());
  }
  return name;
}

base::Result<Staged> Stage(const std::string& path, const std::string& data, uint32_t mode) {
  platform::Env& f = platform::CurrentEnv();
  std::string target = path;
  if (auto info = f.lstat(path); info && info->type == platform::FileType::Symlink) {
    auto resolved = f.resolveLinks(path);
    // A link made ahead of the file it names: the file is created there.
    if (!resolved && base::Is(resolved.error(), base::ErrNotExist)) {
      resolved = missingLinkTarget(path);
    }
    if (!resolved) return base::Fail(resolved.error());
    target = *resolved;
  }

  uint32_t bits = mode;
  if (auto info = f.stat(target); !info) {
    if (!base::Is(info.error(), base::ErrNotExist)) return base::Fail(info.error());
  } else if (info->type != platform::FileType::Regular) {
    return base::Fail(base::WithIdentity(platform::ErrNotRegular, "not a regular file: " + target));
  } else {
    bits = info->mode & 0777;
  }

  const std::string dir = platform::DirName(target);
  if (auto s = f.mkdirAll(dir, 0700); !s) return base::Fail(s.error());
  // Without the setup lock a younger temporary may be another run's live write.
  sweep(dir, kStaleNanos);
  auto tmp = WriteTemp(dir, bits, bytes(data));
  if (!tmp) return base::Fail(tmp.error());
  return Staged{target, *tmp};
}

base::Status Commit(const Staged& staged) {
  base::Status s = platform::RetryWhileInUse(
      [&] { return platform::CurrentEnv().rename(staged.temp, staged.target); });
  if (!s && base::Is(s.error(), platform::ErrInUse)) s = base::Fail(InUse(staged.target));
  // After a successful rename the name is gone and this does nothing.
  Discard(staged);
  return s;
}

void Discard(const Staged& staged) { (void)platform::CurrentEnv().remove(staged.temp); }

base::Status WriteFile(const std::string& path, const std::string& data, uint32_t mode) {
  auto staged = Stage(path, data, mode);
  if (!staged) return base::Fail(staged.error());
  return Commit(*staged);
}

bool IsBackupName(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kBackupMark)) return false;
  name.remove_prefix(sizeof kBackupMark - 1);
  if (name.size() != kBackupStampShape.size()) return false;
  for (size_t i = 0; i < kBackupStampShape.size(); ++i) {
    const char c = name[i];
    const char want = kBackupStampShape[i];
    if (want == 'd' ? (c < '0' || c > '9') : c != want) return false;
  }
  return true;
}

void PruneBackups(const std::string& path, size_t keep) {
  platform::Env& f = platform::CurrentEnv();
  const std::string dir = platform::DirName(path);
  const std::string base = platform::BaseName(path);
  auto names = f.listDir(dir);
  if (!names) return;
  std::vector<std::string> ours;
  for (const std::string& name : *names) {
    if (IsBackupName(name, base)) ours.push_back(name);
  }
  // The oldest backup holds the file as it was before our first write, the
  // only copy of what the user had then: it stays besides the newest `keep`.
  if (ours.size() <= keep + 1) return;
  // The fixed-width stamp sorts in time order: the oldest come first.
  std::sort(ours.begin(), ours.end());
  for (size_t i = 1; i + keep < ours.size(); ++i) {
    (void)f.remove(platform::JoinPath({dir, ours[i]}));
  }
}

}  // namespace targets
