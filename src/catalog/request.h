// The listing request to the gateway, apart from what its body means.
#pragma once

#include <functional>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace catalog {

inline constexpr char kInvalidEndpoint[] = "invalid models endpoint";
inline constexpr char kUnreachable[] = "could not reach the models endpoint";

// Receives the body of a 200 answer piece by piece; returns false to stop reading.
using BodySink = std::function<bool(std::string_view chunk)>;

// What a 200 answer left behind: whether the body broke off before we were done.
struct Answer {
  bool broken = false;
};

// Sends the listing request and hands a 200 body to sink (or closes it unread
// when sink is null). Fails with the endpoint, reachability, key or status error.
base::Result<Answer> getModels(const base::Context& ctx, std::string_view base,
                               std::string_view key, const BodySink* sink);

}  // namespace catalog
