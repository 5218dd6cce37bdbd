// Unified diffs of two texts, line by line, in the form "diff -u" prints, for
// showing a planned change to a file before it is made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace setup {

// The most steps the line-by-line match of the changed middle (what is left
// once the lines both texts share at their start and at their end are set
// aside) may take, as estimated before it starts from the lines that one
// side holds more often than the other; each step keeps a few bytes. A
// larger change shows as all the middle's old lines taken out and all its
// new lines put in: still a diff that applies, found in linear time and
// memory.
inline constexpr size_t kDiffMatchSteps = 250000;

// Returns the unified diff that turns before into after: the headers
// "--- path" and "+++ path", then hunks with three lines of context as
// "diff -u" prints them, with "\ No newline at end of file" after a last line
// that has no line end. An absent before diffs from nothing ("@@ -0,0 ..").
// Returns an empty text when the two are equal. Never fails.
std::string unifiedDiff(const std::string& path, const std::optional<std::string>& before,
                        const std::string& after);

}  // namespace setup
