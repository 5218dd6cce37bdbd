// Batch mode's helpers that other modes share: the offline plausibility test
// of a key and the report lines of one tool.
#pragma once

#include <ostream>
#include <string_view>

#include "base/error.h"
#include "cli/review.h"
#include "targets/target.h"

namespace cli {

// A key that cannot be a gateway key: wrong start, too short, or with blanks
// or control characters inside.
inline constexpr base::Sentinel ErrKeyIncomplete{
    "This key looks incomplete, paste the full key from the Keys page."};

// The start of every secret key.
inline constexpr char kSecretKeyPrefix[] = "sk-";

// Returns success when key begins with kSecretKeyPrefix, has at least 20 code
// points and holds no white space or control character; otherwise
// ErrKeyIncomplete. Looks at nothing but the text.
base::Status validateKey(std::string_view key);

// Writes the tool's report to out: "<name>: done" or "<name>: error: <message>",
// then "  backup: <path>" per backup and "  <note>" when there is a note, every
// line with cfg's keys redacted and control characters flattened. Returns true
// iff the outcome carries an error.
bool printOutcome(std::ostream& out, const toolOutcome& outcome, const targets::Config& cfg);

}  // namespace cli
