// Stand-ins for the modes still being written; each removed when its mode lands.
#include "cli/modes.h"

namespace cli {

}  // namespace cli
