// How the editors' line patterns match: byte-wise, so that every pattern's
// ASCII literals give the same matches on UTF-8 text and a file with invalid
// UTF-8 cannot trip them.
#pragma once

#include <re2/re2.h>

namespace formats {

// Returns the options every line pattern is compiled with: Latin-1 (byte)
// encoding and no error logging.
inline RE2::Options linePatternOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

}  // namespace formats
