// simdjson linked into the program: nothing to load.
#include "catalog/simdjson_load.h"

namespace catalog {

base::Status LoadSimdjson() { return {}; }

}  // namespace catalog
