// The cancellation flag shared by copies of a context.
#include "base/context.h"

namespace base {

Context Background() { return Context{}; }

Context WithCancel() { return Context{std::make_shared<std::atomic<bool>>(false)}; }

void Cancel(const Context& ctx) {
  if (ctx.flag) ctx.flag->store(true);
}

bool Canceled(const Context& ctx) { return ctx.flag && ctx.flag->load(); }

}  // namespace base
