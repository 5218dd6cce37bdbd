// File-system records and the open file we write. The calls themselves are
// made through the Env in force (platform/os.h), so that tests can fail any
// step of a write.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace platform {

enum class FileType { Regular, Directory, Symlink, Other };

struct FileInfo {
  FileType type = FileType::Other;
  uint32_t mode = 0;  // the nine permission bits
  int64_t size = 0;
  // Which file this is and when it last changed: two reads that give the same
  // identity saw the same file, unless it was rewritten within one clock tick.
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t mtimeNanos = 0;  // since the epoch
  uint64_t links = 1;      // the file's names (hard links)
};

// A path that names a directory, a named pipe, a socket or a device where a
// regular file was expected. Such a path is never opened for reading in a way
// that could block.
inline constexpr base::Sentinel ErrNotRegular{"not a regular file"};

// Another program holds the file for a moment: on Windows a sharing or lock
// violation, or a denied open or rename while an antivirus scanner, the
// search indexer or a sync client has the file open. Such a failure is worth
// a retry. Recognise it with base::Is.
inline constexpr base::Sentinel ErrInUse{"is in use by another program"};

// A file open for writing. It knows its path, names it in every error, and
// closes itself when it goes away (an error of that late close is lost: call
// close() to see it).
class File {
 public:
  virtual ~File() = default;
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  virtual const std::string& path() const = 0;
  virtual base::Status append(std::string_view data) = 0;
  // Appends the whole content of the file at from, letting the kernel copy
  // where it can, so that a large file never passes through our memory.
  virtual base::Status appendFrom(const std::string& from) = 0;
  // Sets the permission bits (on Windows only whether the file is read-only).
  virtual base::Status setMode(uint32_t mode) = 0;
  virtual base::Status sync() = 0;
  // Closes the file; a second call does nothing.
  virtual base::Status close() = 0;
};

using FilePtr = std::unique_ptr<File>;

// The system's own file calls, on which the real Env is built; defined in
// fs_posix.cc and fs_windows.cc. Errors name the path; a missing file or
// directory carries the identity base::ErrNotExist.
namespace sysfs {

// Reads a regular file whole (links followed), and returns the identity of
// the file that was read, taken from the open handle. Fails with
// ErrNotRegular ("not a regular file: <path>") for anything else, without
// blocking.
base::Result<std::pair<std::string, FileInfo>> readFileInfo(const std::string& path);
base::Result<FileInfo> stat(const std::string& path);   // follows links
base::Result<FileInfo> lstat(const std::string& path);  // does not
base::Result<std::string> resolveLinks(const std::string& path);
// Returns what the symbolic link at path points at, as the link holds it.
base::Result<std::string> readLink(const std::string& path);
base::Status mkdirAll(const std::string& path, uint32_t mode);
// Creates a new file, failing when the name is taken.
base::Result<FilePtr> createExclusive(const std::string& path, uint32_t mode);
// Creates a unique file in dir named prefix + a random part.
base::Result<FilePtr> createTemp(const std::string& dir, const std::string& prefix);
base::Status rename(const std::string& from, const std::string& to);
// Gives the file at from the name to, failing (with the name's error) when
// something is there already: nothing is ever replaced.
base::Status moveNoReplace(const std::string& from, const std::string& to);
base::Status remove(const std::string& path);
// Returns true iff the regular files at a and b hold the same bytes (links
// followed), reading both a piece at a time so that neither is held whole.
// Fails with the error of opening or reading either one.
base::Result<bool> sameContent(const std::string& a, const std::string& b);
// Lists the names in a directory (without "." and ".."), sorted.
base::Result<std::vector<std::string>> listDir(const std::string& dir);

}  // namespace sysfs

}  // namespace platform
