// A second opinion on the YAML we write: loads texts with Python's own YAML
// module in a child process and hands back what it read, as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/error.h"

namespace testsupport {

// Returns the value that /usr/bin/python3's yaml.safe_load reads from text
// (null for an empty stream). Fails when Python cannot start or rejects the
// text; the error then holds Python's complaint.
base::Result<nlohmann::json> loadYAMLWithPython(const std::string& text);

// Returns the values read from each text, in order, with one Python run.
// Fails as loadYAMLWithPython does, naming the index of a rejected text.
base::Result<std::vector<nlohmann::json>> loadYAMLsWithPython(
    const std::vector<std::string>& texts);

}  // namespace testsupport
