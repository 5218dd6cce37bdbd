// Placeholder entry until the flag parser lands.
#include "cli/entry.h"

#include <cstdio>

namespace cli {

int Run(int, char**) {
  std::puts("harrowind-setup 0.1.0");
  return 0;
}

}  // namespace cli
