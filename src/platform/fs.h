// File-system primitives. Every call that can fail goes through the FileOps
// record, so tests can inject a failure at any step of a write.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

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

// An open file handle of the platform, as an opaque number.
using Handle = int64_t;

// The seam for every file-system call. Errors name the path; a missing file or
// directory carries the identity base::ErrNotExist.
struct FileOps {
  // Reads a regular file whole (links followed). Fails with ErrNotRegular
  // ("not a regular file: <path>") for anything else, without blocking.
  std::function<base::Result<std::string>(const std::string& path)> readFile;
  // Like readFile, and also returns the identity of the file that was read,
  // taken from the open handle.
  std::function<base::Result<std::pair<std::string, FileInfo>>(const std::string& path)>
      readFileInfo;
  std::function<base::Result<FileInfo>(const std::string& path)> stat;   // follows links
  std::function<base::Result<FileInfo>(const std::string& path)> lstat;  // does not
  std::function<base::Result<std::string>(const std::string& path)> resolveLinks;
  // Returns what the symbolic link at path points at, as the link holds it.
  std::function<base::Result<std::string>(const std::string& path)> readLink;
  std::function<base::Status(const std::string& path, uint32_t mode)> mkdirAll;
  // Creates a new file, failing when the name is taken.
  std::function<base::Result<Handle>(const std::string& path, uint32_t mode)> createExclusive;
  // Creates a unique file in dir named prefix + a random part; returns handle and path.
  std::function<base::Result<std::pair<Handle, std::string>>(const std::string& dir,
                                                             const std::string& prefix)>
      createTemp;
  std::function<base::Status(Handle h, const std::string& data)> write;
  // Appends the whole content of the file at from to h, letting the kernel
  // copy where it can, so that a large file never passes through our memory.
  std::function<base::Status(const std::string& from, Handle h)> copyInto;
  std::function<base::Status(Handle h, uint32_t mode)> chmod;
  std::function<base::Status(Handle h)> sync;
  std::function<base::Status(Handle h)> close;
  std::function<base::Status(const std::string& from, const std::string& to)> rename;
  // Gives the file at from the name to, failing (with the name's error) when
  // something is there already: nothing is ever replaced.
  std::function<base::Status(const std::string& from, const std::string& to)> moveNoReplace;
  std::function<base::Status(const std::string& path)> remove;
  // Lists the names in a directory (without "." and "..").
  std::function<base::Result<std::vector<std::string>>(const std::string& dir)> listDir;
  // Called with the target's path just before a staged file is checked and put
  // in its place; empty in the real operations. Tests use it to act as another
  // program that changes the file at that very moment.
  std::function<void(const std::string& target)> beforeReplace;
};

// Returns the real implementation for this platform.
FileOps RealFileOps();

// Returns the operations in force (the real ones unless a test replaced them).
const FileOps& Files();

// Replaces the operations in force; for tests only. Returns the previous ones.
FileOps SetFilesForTest(FileOps ops);

}  // namespace platform
