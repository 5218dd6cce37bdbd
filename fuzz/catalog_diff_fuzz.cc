// Fuzzes the simdjson catalog decoder against the streaming one it replaces:
// on every body both accept with the same models or both refuse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/catalog.h"
#include "catalog/decode.h"
#include "check.h"

namespace {

// Exact equality, except that two NaN prices count as the same, since NaN never equals itself.
bool samePrice(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The body is cut at the catalog size limit, so both decoders are given the same bounded bytes.
  const std::string body(reinterpret_cast<const char*>(data),
                         std::min(size, catalog::kMaxCatalogBytes));
  std::string a = body, b = body;
  auto old = catalog::decodeValue(a);
  auto now = catalog::decodeValueSimd(b);
  if (old.has_value() != now.has_value()) {
    // The verdicts are printed before the check stops the run, so the report shows which decoder
    // accepted.
    std::fprintf(stderr, "old %s, new %s\n", old ? "accepts" : "refuses", now ? "accepts" : "refuses");
  }
  FUZZ_CHECK(old.has_value() == now.has_value(), "both decoders accept or both refuse");
  // Past the check both decoders agree, so when the old one refused there is nothing more to
  // compare.
  if (!old) return 0;
  FUZZ_CHECK(old->size() == now->size(), "the same number of models");
  // Models are compared position by position, so the two decoders must also keep the same order
  // and drop the same entries.
  for (size_t i = 0; i < old->size(); ++i) {
    const models::Model& x = (*old)[i];
    const models::Model& y = (*now)[i];
    FUZZ_CHECK(x.id == y.id && x.name == y.name, "the same names");
    FUZZ_CHECK(x.context == y.context && x.output == y.output, "the same limits");
    FUZZ_CHECK(x.reasoning == y.reasoning && x.vision == y.vision && x.tools == y.tools,
               "the same capabilities");
    FUZZ_CHECK(x.efforts == y.efforts && x.defaultEffort == y.defaultEffort, "the same efforts");
    FUZZ_CHECK(samePrice(x.cost.input, y.cost.input) && samePrice(x.cost.output, y.cost.output) &&
                   samePrice(x.cost.cacheRead, y.cost.cacheRead) &&
                   samePrice(x.cost.cacheWrite, y.cost.cacheWrite),
               "the same prices");
  }
  return 0;
}
