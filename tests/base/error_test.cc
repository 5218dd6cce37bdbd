/*
 * Checks the error library: Wrap prefixes context with ": " while Is still finds the wrapped
 * sentinel, Join puts one message per line and Is looks through every joined error, and a failed
 * Result holds its error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

namespace base {
namespace {

inline constexpr Sentinel ErrTest{"test failure"};

TEST(ErrorTest, WrapKeepsIdentityAndFormatsContext) {
  Error e = Wrap("/tmp/x.toml", Wrap("open", FromSentinel(ErrTest)));
  EXPECT_EQ(e.Message(), "/tmp/x.toml: open: test failure");
  EXPECT_TRUE(Is(e, ErrTest));
  EXPECT_FALSE(Is(e, ErrNotExist));
}

TEST(ErrorTest, JoinPutsOnePerLineAndLooksThroughAll) {
  Error e = Join({New("write failed"), WithIdentity(ErrNotExist, "flush failed")});
  EXPECT_EQ(e.Message(), "write failed\nflush failed");
  EXPECT_TRUE(Is(e, ErrNotExist));
}

TEST(ErrorTest, ResultCarriesError) {
  Result<int> r = Fail("bad");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Message(), "bad");
}

}  // namespace
}  // namespace base
