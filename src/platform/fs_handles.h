// The paths of open file handles, so that an error on a handle can name its
// file; shared by the systems' file operations.
#pragma once

#include <string>

#include "platform/fs.h"

namespace platform {

// Records that h was opened for path.
void rememberHandle(Handle h, const std::string& path);

// Returns the path h was opened for, or label followed by h's number when it
// is not known.
std::string handlePath(Handle h, const char* label);

// Forgets h once it is closed.
void forgetHandle(Handle h);

}  // namespace platform
