// The registry: one ToolSpec row for every tool the program can configure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "targets/target.h"

namespace targets {

// Returns the fifteen registered tools in registration order (ascending ID).
// Built on first use and never changed afterwards.
const std::vector<ToolSpec>& All();

// Returns the registered tool with the ID, or nullptr when there is none.
const ToolSpec* Find(std::string_view id);

// Returns every location variable the rows declare, each once, in
// registration order.
std::vector<std::string> LocationVariables();

}  // namespace targets
