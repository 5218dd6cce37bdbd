// What the fuzz targets share: a check that stops the run with a message, and
// helpers of the editors' targets.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "formats/json.h"

#define FUZZ_CHECK(cond, what)                                                     \
  do {                                                                             \
    if (!(cond)) {                                                                 \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                \
    }                                                                              \
  } while (0)

namespace fuzzsupport {

// Returns true iff input is well-formed UTF-8 in its byte structure; the
// editors owe nothing to text that is not.
inline bool isUTF8(const std::string& input) {
  for (size_t i = 0; i < input.size();) {
    unsigned char c = static_cast<unsigned char>(input[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > input.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(input[i + k]) >> 6) != 2) return false;
    }
    // No overlong forms, surrogates or code points past U+10FFFF.
    unsigned char d = n > 1 ? static_cast<unsigned char>(input[i + 1]) : 0;
    if (c == 0xC0 || c == 0xC1 || c > 0xF4 || (c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) ||
        (c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

// The bytes a file holds after an edit's result: new bytes, or the old ones
// when the edit leaves the file alone.
inline std::string after(const formats::Bytes& result, const std::string& old) {
  return result ? *result : old;
}

}  // namespace fuzzsupport
