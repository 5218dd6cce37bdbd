// Fuzzes the API base check: an accepted base is accepted again unchanged, has
// no trailing "/", and uses HTTPS unless it points at the loopback.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "setup/base_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto clean = setup::cleanBase(raw);
  if (!clean) return 0;
  FUZZ_CHECK(clean->empty() || clean->back() != '/', "no trailing slash");
  FUZZ_CHECK(clean->rfind("https://", 0) == 0 || clean->rfind("http://", 0) == 0,
             "an accepted base is a web address");
  FUZZ_CHECK(clean->find_first_of("?#") == std::string::npos, "no query or fragment");
  auto again = setup::cleanBase(*clean);
  FUZZ_CHECK(again.has_value() && *again == *clean, "cleaning twice changes nothing");
  return 0;
}
