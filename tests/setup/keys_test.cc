// The offline key test: what can be a gateway key and what cannot.
#include "setup/keys.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

// Cases sit on the length edge: with the lowercase sk- prefix, 19 characters fail and 20 pass, and
// length counts code points, so a final two-byte character still makes 20.
TEST(KeysTest, ValidateKey) {
  static const struct {
    const char* name;
    std::string key;
    bool ok;
  } cases[] = {
      {"19 characters", "sk-" + std::string(16, 'a'), false},
      {"20 characters", "sk-" + std::string(17, 'a'), true},
      {"20 code points, more bytes", "sk-" + std::string(16, 'a') + "\xC3\xA9", true},
      {"40 characters without prefix", std::string(40, 'a'), false},
      {"prefix in capitals", "SK-" + std::string(30, 'a'), false},
      {"tab inside", "sk-aaaaaaaa\taaaaaaaaaaaaa", false},
      {"space inside", "sk-aaaaaaaa aaaaaaaaaaaaa", false},
      {"no-break space inside",
       "sk-aaaaaaaa\xC2\xA0"
       "aaaaaaaaaaaaa",
       false},
      {"C1 control inside",
       "sk-aaaaaaaa\xC2\x85"
       "aaaaaaaaaaaaa",
       false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    const auto got = validateKey(c.key);
    EXPECT_EQ(got.has_value(), c.ok) << c.name;
    // Every rejection, whatever its cause, must carry the ErrKeyIncomplete sentinel so callers can
    // test for it with base::Is.
    if (!got) {
      EXPECT_TRUE(base::Is(got.error(), ErrKeyIncomplete)) << c.name;
    }
  }
  // The user-facing message is pinned word for word.
  EXPECT_EQ(validateKey("sk-short").error().Message(),
            "This key looks incomplete, paste the full key from the Keys page.");
}

}  // namespace
}  // namespace setup
