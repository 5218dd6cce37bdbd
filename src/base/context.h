// A cancellation context: a shared flag that long operations (the HTTP requests
// of the catalog client, the planning of tools) look at to stop early.
#pragma once

#include <atomic>
#include <memory>

namespace base {

// Copies share one flag. A context without a flag is never cancelled.
struct Context {
  std::shared_ptr<std::atomic<bool>> flag;
};

// Returns a context that can never be cancelled.
Context Background();

// Returns a fresh context that Cancel can cancel.
Context WithCancel();

// Cancels ctx and every copy of it; safe from any thread. No effect on a
// background context.
void Cancel(const Context& ctx);

// Returns true iff ctx has been cancelled.
bool Canceled(const Context& ctx);

}  // namespace base
