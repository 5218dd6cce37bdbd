// Where simdjson's processor kernels come from: linked in, or off Windows its
// shared library, opened on the first catalog decode.
#pragma once

#include "base/error.h"

namespace catalog {

// Returns success once simdjson's kernels can be used; the first call opens
// the shared library where it is loaded rather than linked. Fails with "could
// not load <library>: <reason>" when it cannot be opened.
base::Status LoadSimdjson();

}  // namespace catalog
