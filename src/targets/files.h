// Safe writes: a timestamped backup before each write, and an atomic replace
// that keeps permission bits and symbolic links.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"

namespace targets {

// Returns the backup's path (path + ".harrowind-backup-" + UTC timestamp), an
// empty text when the file does not exist, or an error.
base::Result<std::string> Backup(const std::string& path);

// Replaces the file's content atomically. mode applies only when the file is
// created; an existing file keeps its bits; a link stays a link. Fails with
// "not a regular file: <target>" for directories and other irregular files.
base::Status WriteFile(const std::string& path, const std::string& data, uint32_t mode);

}  // namespace targets
