// The spinner: frames advance on its own ticks only, one tick chain at a time.
#include "term/spinner.h"

#include <gtest/gtest.h>

namespace term {
namespace {

TEST(SpinnerTest, AdvancesOnItsOwnCurrentTicks) {
  SetProfile(ColorProfile::Plain);
  Spinner s = NewSpinner({"|", "/", "-", "\\"}, std::chrono::milliseconds(100));
  Spinner other = NewSpinner({"a"}, std::chrono::milliseconds(100));
  Cmd tick = SpinnerTick(s);
  ASSERT_EQ(tick.kind, Cmd::Kind::After);
  EXPECT_EQ(tick.delay, std::chrono::milliseconds(100));
  Msg first = tick.msg;
  Msg duplicate = SpinnerTick(s).msg;  // a second chain started by mistake

  Cmd next = SpinnerUpdate(s, first);
  EXPECT_EQ(SpinnerView(s), "/");
  EXPECT_FALSE(next.Empty());
  EXPECT_TRUE(SpinnerUpdate(s, duplicate).Empty());
  EXPECT_TRUE(SpinnerUpdate(s, SpinnerTick(other).msg).Empty());
  EXPECT_EQ(SpinnerView(s), "/");
  for (int i = 0; i < 3; ++i) next = SpinnerUpdate(s, next.msg);
  EXPECT_EQ(SpinnerView(s), "|");  // wrapped around

  s.frame = 7;
  EXPECT_EQ(SpinnerView(s), "(error)");
}

TEST(SpinnerTest, CommandsCombine) {
  EXPECT_TRUE(Batch({Cmd{}, Cmd{}}).Empty());
  EXPECT_EQ(Batch({Cmd{}, Quit()}).kind, Cmd::Kind::Quit);
  Cmd both = Batch({Quit(), After(std::chrono::milliseconds(60), Msg(1))});
  EXPECT_EQ(both.kind, Cmd::Kind::Batch);
  EXPECT_EQ(both.cmds.size(), 2u);
}

}  // namespace
}  // namespace term
