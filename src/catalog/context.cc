// The cancellation flag shared by copies of a context.
#include "catalog/context.h"

namespace catalog {

Context Background() { return Context{}; }

Context WithCancel() { return Context{std::make_shared<std::atomic<bool>>(false)}; }

void Cancel(const Context& ctx) {
  if (ctx.flag) ctx.flag->store(true);
}

bool Canceled(const Context& ctx) { return ctx.flag && ctx.flag->load(); }

}  // namespace catalog
