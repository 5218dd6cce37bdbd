// Unified diffs of two texts, line by line, in the form "diff -u" prints, for
// showing a planned change to a file before it is made.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace setup {

// The most lines on either side of the changed middle (what is left once the
// lines both texts share at their start and at their end are set aside) that
// are matched line by line. A larger middle shows as all its old lines taken
// out and all its new lines put in: still a diff that applies, found in
// linear time and memory.
inline constexpr size_t kDiffMatchedLines = 20000;

// Returns the unified diff that turns before into after: the headers
// "--- path" and "+++ path", then hunks with three lines of context as
// "diff -u" prints them, with "\ No newline at end of file" after a last line
// that has no line end. An absent before diffs from nothing ("@@ -0,0 ..").
// Returns an empty text when the two are equal. Never fails.
std::string unifiedDiff(const std::string& path, const std::optional<std::string>& before,
                        const std::string& after);

}  // namespace setup
