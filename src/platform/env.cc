// What reading and setting the environment share on every system.
#include "platform/env.h"

namespace platform {

// A variable that is set to the empty text counts as absent here, so a caller that falls back to a
// default (as ConfigDir and LocalAppData do) takes that default in both cases.
std::optional<std::string> GetenvNonEmpty(std::string_view name) {
  auto v = Getenv(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

base::Status CheckEnvName(std::string_view name) {
  if (name.empty() || name.find('=') != std::string_view::npos) {
    return base::Fail("invalid environment variable name: " + std::string(name));
  }
  return {};
}

// Each non-empty element is added with one separator at the seam: with sep '/', {"a/", "/b", "c"}
// gives "a/" then "a/b" (one of the two separators dropped), then "a/b" + '/' + "c" = "a/b/c". The
// first element is kept as it is, so a leading separator stays.
std::string JoinPathWith(const std::vector<std::string>& elements, char sep, bool (*isSep)(char)) {
  std::string out;
  for (const std::string& e : elements) {
    if (e.empty()) continue;
    if (out.empty()) {
      out = e;
      continue;
    }
    const bool outSep = isSep(out.back());
    const bool eSep = isSep(e.front());
    if (outSep && eSep) {
      out += e.substr(1);
    } else if (outSep || eSep) {
      out += e;
    } else {
      out += sep;
      out += e;
    }
  }
  return out;
}

}  // namespace platform
