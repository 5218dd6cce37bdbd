// Fuzzes the catalog decoder: any body gives either the invalid-catalog error
// or usable models, the same each time.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalog/catalog.h"
#include "check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto models = catalog::decodeCatalog(body);
  auto again = catalog::decodeCatalog(body);
  FUZZ_CHECK(models.has_value() == again.has_value(), "decoding is repeatable");
  if (!models) return 0;
  FUZZ_CHECK(models->size() == again->size(), "decoding is repeatable");
  for (const models::Model& m : *models) {
    FUZZ_CHECK(!m.id.empty(), "every model has an ID");
    for (double p : {m.cost.input, m.cost.output, m.cost.cacheRead, m.cost.cacheWrite}) {
      FUZZ_CHECK(std::isfinite(p), "every price is a number");
    }
  }
  return 0;
}
