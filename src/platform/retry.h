// Retrying a file step that another program's brief hold made fail.
#pragma once

#include <chrono>

#include "base/error.h"
#include "platform/fs.h"
#include "platform/os.h"

namespace platform {

// The waits between attempts: about two seconds in all, short at first, as
// a scanner or an indexer lets go of a fresh file within moments.
inline constexpr std::chrono::milliseconds kInUseWaits[] = {
    std::chrono::milliseconds(10),  std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
    std::chrono::milliseconds(80),  std::chrono::milliseconds(160), std::chrono::milliseconds(320),
    std::chrono::milliseconds(500), std::chrono::milliseconds(500), std::chrono::milliseconds(500)};

// Returns step()'s result, calling it again after each wait of kInUseWaits
// while it fails with ErrInUse; the last failure when every attempt failed.
template <typename Step>
auto RetryWhileInUse(const Step& step) -> decltype(step()) {
  auto result = step();
  for (const std::chrono::milliseconds wait : kInUseWaits) {
    if (result || !base::Is(result.error(), ErrInUse)) break;
    CurrentEnv().sleepFor(wait);
    result = step();
  }
  return result;
}

}  // namespace platform
