// A second opinion on the TOML we write: parses text with Python's own TOML
// reader in a child process and hands back the tables it read, as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "base/error.h"

namespace testsupport {

// Returns the tables that /usr/bin/python3's tomllib reads from text. Fails
// when Python cannot start or rejects the text; the error then holds Python's
// complaint.
base::Result<nlohmann::json> loadTOMLWithPython(const std::string& text);

}  // namespace testsupport
