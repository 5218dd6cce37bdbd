// The API base check: what is accepted, how it comes back, and what is refused.
#include "setup/base_url.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

// The refusal for a malformed base: user information (even an empty one before "@"), any query or
// fragment (even a bare "?" or "#"), no scheme, no host, an opaque form, or a port that is not a
// number.
const char kShape[] = "provide an HTTPS API base URL without credentials, a query, or a fragment";
// The refusal for a well-formed base whose scheme is not https and whose host is not loopback; ftp
// gets this one too.
const char kHTTPS[] = "the API base must use HTTPS; HTTP is allowed only on loopback";

TEST(BaseURLTest, CleansOrRefuses) {
  static const struct {
    const char* name;
    const char* raw;
    const char* want;   // the cleaned base, or "" when refused
    const char* error;  // the refusal
  } cases[] = {
      {"production", "https://api.harrowind.com", "https://api.harrowind.com", ""},
      {"path and trailing slashes", "https://gw.example/base//", "https://gw.example/base", ""},
      {"scheme in capitals", "HTTPS://GW.Example:8443/v", "https://GW.Example:8443/v", ""},
      {"localhost with port", "http://localhost:8080", "http://localhost:8080", ""},
      {"localhost in capitals", "http://LocalHost/", "http://LocalHost", ""},
      {"127.0.0.2", "http://127.0.0.2/", "http://127.0.0.2", ""},
      {"IPv6 loopback", "http://[::1]:9000/", "http://[::1]:9000", ""},
      {"IPv4-mapped loopback", "http://[::ffff:127.1.2.3]", "http://[::ffff:127.1.2.3]", ""},
      {"IPv4-mapped in hex", "http://[::ffff:7f00:1]", "http://[::ffff:7f00:1]", ""},
      {"private address", "http://10.0.0.1", "", kHTTPS},
      {"short loopback form is a name", "http://127.1", "", kHTTPS},
      {"other IPv6", "http://[::2]", "", kHTTPS},
      {"lookalike name", "http://localhost.example", "", kHTTPS},
      {"other scheme", "ftp://gw.example", "", kHTTPS},
      {"user information", "https://user:pw@gw.example", "", kShape},
      {"empty user information", "https://@gw.example", "", kShape},
      {"bare query", "https://gw.example/?", "", kShape},
      {"query", "https://gw.example/?a=1", "", kShape},
      {"bare fragment", "https://gw.example/#", "", kShape},
      {"empty", "", "", kShape},
      {"no scheme", "gw.example", "", kShape},
      {"no host", "https:///v1", "", kShape},
      {"opaque", "https:gw.example", "", kShape},
      {"port only", "https://:443", "", kShape},
      {"bad port", "https://gw.example:http", "", kShape},
  };
  // An empty error field means the input must be accepted and cleaned to want; otherwise it must
  // be refused with exactly that message.
  for (const auto& c : cases) {
    base::Result<std::string> got = cleanBase(c.raw);
    if (std::string(c.error).empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
      EXPECT_EQ(*got, c.want) << c.name;
    } else {
      // On an unexpected success the cleaned value is printed beside the case name.
      ASSERT_FALSE(got) << c.name << ": " << *got;
      EXPECT_EQ(got.error().Message(), c.error) << c.name;
    }
  }
}

}  // namespace
}  // namespace setup
