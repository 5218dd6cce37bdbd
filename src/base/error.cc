// Construction and inspection of error values.
#include "base/error.h"

#include <utility>

namespace base {

Error New(std::string message) { return Error{std::move(message), nullptr, {}}; }

Error FromSentinel(const Sentinel& s) { return Error{s.text, &s, {}}; }

Error WithIdentity(const Sentinel& s, std::string message) {
  return Error{std::move(message), &s, {}};
}

// The wrapper has no identity of its own, so Is() finds the cause's sentinel through causes:
// Wrap("read config", FromSentinel(ErrNotExist)) prints "read config: no such file or directory"
// and still matches ErrNotExist.
Error Wrap(std::string_view context, Error cause) {
  std::string text(context);
  text += ": ";
  text += cause.message;
  Error e{std::move(text), nullptr, {}};
  e.causes.push_back(std::move(cause));
  return e;
}

Error Join(std::vector<Error> errors) {
  // A single error is returned unchanged and keeps its identity; more than one is nested under a
  // new error with no identity.
  if (errors.size() == 1) return std::move(errors.front());
  std::string text;
  for (size_t i = 0; i < errors.size(); ++i) {
    if (i) text += '\n';
    text += errors[i].message;
  }
  return Error{std::move(text), nullptr, std::move(errors)};
}

// Identity is compared by address, not by text, so two sentinels with equal messages stay
// distinct; causes are searched depth-first.
bool Is(const Error& err, const Sentinel& s) {
  if (err.identity == &s) return true;
  for (const Error& c : err.causes) {
    if (Is(c, s)) return true;
  }
  return false;
}

}  // namespace base
