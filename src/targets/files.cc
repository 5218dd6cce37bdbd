// Safe writes: a timestamped backup before each write and an atomic replace
// through a temporary file, so a failure at any step leaves the old file as it was.
#include "targets/files.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace targets {

namespace {

// The fixed-width UTC stamp keeps backup names sorted in time order.
std::string backupSuffix(const platform::UtcTime& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, ".harrowind-backup-%04d%02d%02dT%02d%02d%02d.%09lldZ", t.year,
                t.month, t.day, t.hour, t.minute, t.second, static_cast<long long>(t.nanos));
  return buf;
}

// Writes, flushes and closes h, joining the errors of the steps that failed.
std::optional<base::Error> finish(platform::Handle h, const std::vector<base::Status>& before) {
  const platform::FileOps& f = platform::Files();
  std::vector<base::Error> errs;
  for (const base::Status& s : before) {
    if (!s) errs.push_back(s.error());
  }
  if (auto s = f.sync(h); !s) errs.push_back(s.error());
  if (auto s = f.close(h); !s) errs.push_back(s.error());
  if (errs.empty()) return std::nullopt;
  return base::Join(std::move(errs));
}

}  // namespace

base::Result<std::string> Backup(const std::string& path) {
  const platform::FileOps& f = platform::Files();
  auto content = f.readFile(path);
  if (!content) {
    if (base::Is(content.error(), base::ErrNotExist)) return std::string();
    return base::Fail(content.error());
  }
  std::string name = path + backupSuffix(platform::NowUtc());
  auto h = f.createExclusive(name, 0600);
  if (!h) return base::Fail(h.error());
  if (auto err = finish(*h, {f.write(*h, *content)})) {
    (void)f.remove(name);
    return base::Fail(*err);
  }
  return name;
}

base::Status WriteFile(const std::string& path, const std::string& data, uint32_t mode) {
  const platform::FileOps& f = platform::Files();
  std::string target = path;
  if (auto info = f.lstat(path); info && info->type == platform::FileType::Symlink) {
    auto resolved = f.resolveLinks(path);
    if (!resolved) return base::Fail(resolved.error());
    target = *resolved;
  }

  uint32_t bits = mode;
  if (auto info = f.stat(target); !info) {
    if (!base::Is(info.error(), base::ErrNotExist)) return base::Fail(info.error());
  } else if (info->type != platform::FileType::Regular) {
    return base::Fail("not a regular file: " + target);
  } else {
    bits = info->mode & 0777;
  }

  const std::string dir = platform::DirName(target);
  if (auto s = f.mkdirAll(dir, 0700); !s) return s;
  auto tmp = f.createTemp(dir, ".harrowind-");
  if (!tmp) return base::Fail(tmp.error());
  const auto [h, tmpPath] = *tmp;

  base::Status result;
  if (auto s = f.write(h, data); !s) {
    (void)f.close(h);
    result = s;
  } else if (auto err = finish(h, {f.chmod(h, bits)})) {
    result = base::Fail(*err);
  } else {
    result = f.rename(tmpPath, target);
  }
  // After a successful rename the name is gone and this does nothing.
  (void)f.remove(tmpPath);
  return result;
}

}  // namespace targets
