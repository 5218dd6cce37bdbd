// The registry of every tool the program can configure, and the detection
// rules and path helpers that several adapters share.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "targets/target.h"

namespace targets {

// Returns the fifteen registered tools in registration order (ascending ID).
// Built on first use and never changed afterwards.
const std::vector<Target>& All();

}  // namespace targets
