// Safe writes: a timestamped backup before each write, and an atomic replace
// that keeps permission bits and symbolic links and never overwrites a file
// that changed after it was read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/fs.h"

namespace targets {

// Another program wrote the file between our read and our replace; the file
// was left as that program wrote it.
inline constexpr base::Sentinel ErrChanged{"changed while we were working on it; run again"};

// The user made the file read-only (mode 0444, or the read-only attribute on
// Windows); replacing it would quietly undo that.
inline constexpr base::Sentinel ErrReadOnly{"is read-only, so the file was left unchanged"};

// The start of the names of our temporaries, which a random part of 6 to 8
// letters and digits completes. Backups are named after the file they copy.
inline constexpr char kTempPrefix[] = ".harrowind-tmp-";

// Returns true iff name has exactly the shape of our temporaries: kTempPrefix
// followed by 6 to 8 ASCII letters and digits, and nothing else. The user's
// own files that merely begin like ours (".harrowind-notes") never match.
bool IsTempName(std::string_view name);

// Deletes every regular file in dir whose name IsTempName, whatever its age.
// Only for a run that holds the setup lock: no other run of ours writes then,
// so each such file is what a killed run left, perhaps holding a key.
// Failures are ignored; the next run tries again.
void SweepTemporaries(const std::string& dir);

// What one read of a file saw: its bytes and its identity, or that it was missing.
struct Snapshot {
  bool exists = false;
  std::string data;
  platform::FileInfo info;
};

// Returns the error for a file another program held through every retry:
// "<path> is in use by another program", carrying platform::ErrInUse.
base::Error InUse(const std::string& path);

// Returns the file's content, retrying for about two seconds while another
// program holds it. Fails with the read error, or InUse(path).
base::Result<std::string> ReadFile(const std::string& path);

// Returns what the file holds now; a missing file gives exists == false.
// Retries like ReadFile. Fails with the read error (ErrNotRegular for a
// pipe, socket, device or directory), or InUse(path).
base::Result<Snapshot> ReadSnapshot(const std::string& path);

// Returns nothing when the file is still what seen saw: present or missing
// alike, the same device, inode, size and modification time, and the same
// bytes. Fails with "<path>: changed while we were working on it; run again"
// (ErrChanged), or with the read error.
base::Status CheckUnchanged(const std::string& path, const Snapshot& seen);

// Returns the backup's path (path + ".harrowind-backup-" + UTC timestamp), an
// empty text when the file does not exist, or an error.
base::Result<std::string> Backup(const std::string& path);

// Writes data as the backup of path and returns the backup's path. The copy
// is written under a temporary name, flushed, and only then given its final
// name, which it never takes from another file: a backup is whole or absent.
base::Result<std::string> BackupBytes(const std::string& path, const std::string& data);

// How many backups of one file are kept; older ones are deleted after a write.
inline constexpr size_t kBackupsKept = 10;

// Returns true iff name is exactly base + ".harrowind-backup-" + a UTC stamp
// in the fixed form YYYYMMDDThhmmss.nnnnnnnnnZ: the name of one of our
// backups of the file named base.
bool IsBackupName(std::string_view name, std::string_view base);

// Deletes all but the oldest and the newest `keep` backups of path (our own
// backup names for that very file, nothing else): the oldest holds the file as
// it was before our first write. Failures to list or delete are ignored: a
// left-over backup costs only space.
void PruneBackups(const std::string& path, size_t keep = kBackupsKept);

// Puts the content of a new file in place: bytes, or another file's content.
using Fill = std::function<base::Status(platform::File& file)>;

// Creates a temporary file in dir, fills it, sets its bits, flushes and
// closes it, and returns its path. On failure nothing is left behind, and the
// error joins those of every step that failed.
base::Result<std::string> WriteTemp(const std::string& dir, uint32_t bits, const Fill& fill);

// Puts a new file at path in one step: filled as a temporary beside it
// (making the directory, 0700, when missing), flushed, then renamed over
// whatever was there. A link at path is replaced, not followed, and nothing is
// backed up: for our own files. Nothing is left behind on failure.
base::Status ReplaceWith(const std::string& path, uint32_t bits, const Fill& fill);

// New content written, flushed and closed beside the file it will replace.
struct Staged {
  std::string target;  // the file that is replaced (a link's final target)
  std::string temp;    // where the new content waits
};

// Writes data to a temporary file next to path's final target, with path's
// permission bits (mode when it does not exist yet). Stale temporaries of
// earlier runs in that directory are removed first. Fails with "not a regular
// file: <target>" for directories and other irregular files, or the step's
// error; nothing is left behind then.
base::Result<Staged> Stage(const std::string& path, const std::string& data, uint32_t mode);

// Puts the staged content in place in one step, retrying for about two
// seconds while another program holds the target. Fails with the rename's
// error, or InUse(target); the temporary file is removed either way.
base::Status Commit(const Staged& staged);

// Removes the staged temporary file.
void Discard(const Staged& staged);

// Replaces the file's content atomically. mode applies only when the file is
// created; an existing file keeps its bits; a link stays a link. Fails with
// "not a regular file: <target>" for directories and other irregular files.
base::Status WriteFile(const std::string& path, const std::string& data, uint32_t mode);

}  // namespace targets
