// The canvas: cell-exact writing with escape sequences, and the panel box.
#include "ui/canvas.h"

#include <gtest/gtest.h>

#include "ui/style.h"
#include "ui/width.h"

namespace {

// Each case writes s at cell x of row 0 and compares the row with escapes stripped, so only cell
// placement is checked. For example, "ab" at x=2 over "0123456789" replaces cells 2 and 3, giving
// "01ab456789". "界界界" spans cells 0 to 5, so x=2 covers the whole middle 界 and leaves "界ab界".
TEST(CanvasTest, PutKeepsWhatLiesAround) {
  // The profile is global, so it is set before Render builds the styled prefix for the fourth
  // case.
  ui::SetProfile(ui::ColorProfile::TrueColor);
  std::string red = ui::Render(ui::Fg("#ff0000"), "RED");
  static const struct {
    const char* name;
    std::string old;
    int x;
    std::string s;
    std::string plain;  // the row without escapes afterwards
  } cases[] = {
      {"into an empty row pads", "", 3, "ab", "   ab"},
      {"beyond the end pads", "xy", 5, "ab", "xy   ab"},
      {"over the middle", "0123456789", 2, "ab", "01ab456789"},
      {"over styled text", red + "0123456", 1, "ab", "Rab0123456"},
      {"wide characters count two", "界界界", 2, "ab", "界ab界"},
  };
  for (const auto& c : cases) {
    ui::frame f = ui::newFrame(2);
    f.lines[0] = c.old;
    ui::put(f, c.x, 0, c.s);
    EXPECT_EQ(ui::StripEscapes(f.lines[0]), c.plain) << c.name;
  }
}

// Only rows 0 to height-1 accept writes: y=2 and y=-1 in a two-row frame change nothing. A zero or
// negative height gives no rows at all.
TEST(CanvasTest, PutOutsideTheFrameDoesNothing) {
  ui::frame f = ui::newFrame(2);
  ui::put(f, 0, 2, "x");
  ui::put(f, 0, -1, "x");
  EXPECT_EQ(f.lines, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(ui::newFrame(0).lines.empty());
  EXPECT_TRUE(ui::newFrame(-3).lines.empty());
}

// With n=10 and right "ab", "12345678" is one cell over the seven allowed. It loses two characters
// because "…" takes a cell of its own. A short left text is padded with spaces up to the seven
// cells.
TEST(CanvasTest, FillAndTwoCols) {
  static const struct {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"fill pads", ui::fill("ab", 4), "ab  "},
      {"fill cuts without a tail", ui::fill("abcdef", 4), "abcd"},
      {"fill below zero", ui::fill("ab", -2), ""},
      // n = 10, right "ab": the left text may take 7 cells.
      {"left that fits", ui::twoCols("1234567", "ab", 10), "1234567 ab"},
      {"left one cell too long", ui::twoCols("12345678", "ab", 10), "123456… ab"},
      {"short left", ui::twoCols("1", "ab", 10), "1       ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A box at x=1 and width 20 starts each row with one space. Content sits two cells inside the
// border and is padded to the right edge. Four of the five rows are used, so row 4 stays empty.
// The last check requires that the styled word's reset is followed by the panel's background
// sequence, so the rest of the row keeps that background.
TEST(CanvasTest, BoxDrawsBorderAndKeepsTheBackgroundBehindStyledWords) {
  ui::SetProfile(ui::ColorProfile::TrueColor);
  ui::frame f = ui::newFrame(5);
  std::string word = ui::Render(ui::Fg("#ff0000"), "hot");
  ui::box(f, 1, 0, 20, {word + " stuff", "plain"}, "#181818");
  EXPECT_EQ(ui::StripEscapes(f.lines[0]), " ┌──────────────────┐");
  EXPECT_EQ(ui::StripEscapes(f.lines[1]), " │  hot stuff       │");
  EXPECT_EQ(ui::StripEscapes(f.lines[2]), " │  plain           │");
  EXPECT_EQ(ui::StripEscapes(f.lines[3]), " └──────────────────┘");
  EXPECT_EQ(f.lines[4], "");
  ui::Style bg;
  bg.bg = ui::ParseHex("#181818");
  std::string bgSeq = ui::StyleSequence(bg, ui::ColorProfile::TrueColor);
  ASSERT_FALSE(bgSeq.empty());
  // +3 steps past the three bytes of "hot" to the first byte written after the word.
  size_t after = f.lines[1].find("hot") + 3;
  EXPECT_EQ(f.lines[1].substr(after, ui::kReset.size() + bgSeq.size()),
            std::string(ui::kReset) + bgSeq);
}

}  // namespace
