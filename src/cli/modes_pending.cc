// Stand-ins for the modes still being written; each removed when its mode lands.
#include "cli/modes.h"

namespace cli {

base::Status runBatch(const std::vector<tool>&, const std::string&, const std::string&,
                      const std::string&, bool, std::ostream&, std::ostream&) {
  return base::Fail("batch mode is not built yet");
}

base::Status refresh(const std::vector<tool>&, const std::string&, bool, std::ostream&) {
  return base::Fail("model refresh is not built yet");
}

}  // namespace cli
