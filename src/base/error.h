// Errors as values: a message, an optional chain of causes and, for sentinels,
// an identity that callers test with Is() instead of comparing message text.
#pragma once

#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// A sentinel names one kind of failure. Define each as
//   inline constexpr base::Sentinel ErrX{"message"};
// so that its address is its identity across the whole program.
struct Sentinel {
  const char* text;
};

// The file or directory does not exist (the platform's "not found").
inline constexpr Sentinel ErrNotExist{"no such file or directory"};
// The operation was cancelled through its context.
inline constexpr Sentinel ErrCanceled{"context canceled"};

struct Error {
  std::string message;                 // the whole text, as printed
  const Sentinel* identity = nullptr;  // set for sentinel errors
  std::vector<Error> causes;           // wrapped (one) or joined (several) errors

  // Returns the full message text.
  const std::string& Message() const { return message; }
};

// Returns an error with the given message and no identity.
Error New(std::string message);

// Returns the sentinel as an error value carrying its identity.
Error FromSentinel(const Sentinel& s);

// Returns an error that carries the sentinel's identity but prints `message`.
Error WithIdentity(const Sentinel& s, std::string message);

// Returns "context: cause" keeping the cause inspectable by Is().
Error Wrap(std::string_view context, Error cause);

// Returns the errors joined one per line, in order. Requires a non-empty list.
Error Join(std::vector<Error> errors);

// Returns true iff err or any error in its cause chain has the sentinel's identity.
bool Is(const Error& err, const Sentinel& s);

template <typename T>
using Result = std::expected<T, Error>;

using Status = std::expected<void, Error>;

// Shorthand for returning an error from a function that returns Result<T> or Status.
inline std::unexpected<Error> Fail(Error e) { return std::unexpected<Error>(std::move(e)); }
inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected<Error>(New(std::move(message)));
}

}  // namespace base
