// Differential fuzzing of the catalog decoder against the tree-building one it
// replaced: every body must give the same models, or fail with both.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "catalog/catalog.h"
#include "catalog_reference.h"
#include "check.h"

namespace {

// A number whose exponent has three digits or more may be refused by the new
// reader before its value is known (even 0e400); the old one read it first.
bool hasHugeExponent(std::string_view s) {
  for (size_t i = 0; i + 1 < s.size(); ++i) {
    if (s[i] != 'e' && s[i] != 'E') continue;
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    size_t digits = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j, ++digits;
    if (digits >= 3) return true;
  }
  return false;
}

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  auto got = catalog::decodeCatalog(body);
  auto want = reference::decodeCatalog(body);
  if (hasHugeExponent(body) && got.has_value() != want.has_value()) return 0;
  if (got.has_value() != want.has_value()) {
    std::fprintf(stderr, "new %s, old %s\n", got ? "accepts" : "refuses",
                 want ? "accepts" : "refuses");
  }
  FUZZ_CHECK(got.has_value() == want.has_value(), "both accept or both refuse");
  if (!got) return 0;
  FUZZ_CHECK(got->size() == want->size(), "the same number of models");
  for (size_t i = 0; i < got->size(); ++i) {
    const targets::Model& a = (*got)[i];
    const targets::Model& b = (*want)[i];
    FUZZ_CHECK(a.ID == b.ID && a.Name == b.Name, "the same names");
    FUZZ_CHECK(a.Context == b.Context && a.Output == b.Output, "the same limits");
    FUZZ_CHECK(a.Reasoning == b.Reasoning && a.Vision == b.Vision && a.Tools == b.Tools,
               "the same capabilities");
    FUZZ_CHECK(a.Efforts == b.Efforts && a.DefaultEffort == b.DefaultEffort, "the same efforts");
    FUZZ_CHECK(same(a.Cost.Input, b.Cost.Input) && same(a.Cost.Output, b.Cost.Output) &&
                   same(a.Cost.CacheRead, b.Cost.CacheRead) &&
                   same(a.Cost.CacheWrite, b.Cost.CacheWrite),
               "the same prices");
  }
  return 0;
}
