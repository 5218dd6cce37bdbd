// The tools' JSON files: an adapter states its change as an edit of the
// document tree, and the file's bytes are the editor's business.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "formats/json.h"
#include "targets/target.h"

namespace targets {

// Writes value as the whole file at path through editJSON, the way the
// program's own files are kept: an existing file keeps its member order, and
// members new to it follow in ascending byte order; a new value's members are
// written in the order they were built; "<", ">" and "&" are escaped. A file
// that does not read as JSON is simply overwritten. WriteFile with bits 0600,
// no backup. Fails with the encoding error, a read error other than a missing
// file, or WriteFile's error.
base::Status WriteJSON(const std::string& path, const JSON& value);

// Returns a file whose apply is editJSON with apply(doc, cfg, report) and whose drop is
// editJSON with drop(doc, cfg); an empty drop gives a file that removal never
// touches.
ConfigFile jsonFile(
    std::string path,
    std::function<base::Status(JSON& doc, const Config& cfg, FileReport& report)> apply,
    std::function<base::Status(JSON& doc, const Config& cfg)> drop);

}  // namespace targets
