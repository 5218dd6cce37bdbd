// The canvas: cell-exact writing with escape sequences, and the panel box.
#include "term/canvas.h"

#include <gtest/gtest.h>

#include "term/style.h"
#include "term/width.h"

namespace {

// Each case writes s at cell x of row 0 over the old row and compares the row with escapes
// stripped. TrueColor makes the red word carry real escape bytes. In the styled case "RED0123456"
// gets "ab" at cell 1 over "ED", leaving "Rab0123456". In the wide case "界界界" fills cells 0 to 5,
// and "ab" at cells 2 and 3 replaces the whole second character.
TEST(CanvasTest, PutKeepsWhatLiesAround) {
  term::SetProfile(term::ColorProfile::TrueColor);
  std::string red = term::Render(term::Fg("#ff0000"), "RED");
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
    // A two-row frame starts with empty rows, and only row 0 is written here.
    term::Frame f = term::newFrame(2);
    f.lines[0] = c.old;
    term::put(f, c.x, 0, c.s);
    EXPECT_EQ(term::StripEscapes(f.lines[0]), c.plain) << c.name;
  }
}

// In a two-row frame rows 2 and -1 lie outside, so put changes nothing; a height of zero or below
// gives a frame with no rows.
TEST(CanvasTest, PutOutsideTheFrameDoesNothing) {
  term::Frame f = term::newFrame(2);
  term::put(f, 0, 2, "x");
  term::put(f, 0, -1, "x");
  EXPECT_EQ(f.lines, (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(term::newFrame(0).lines.empty());
  EXPECT_TRUE(term::newFrame(-3).lines.empty());
}

// fill pads or cuts to exactly n cells with no tail and gives "" below zero. twoCols puts right at
// the end after one space, so left gets 10 - 2 - 1 = 7 cells; eight characters become six plus the
// one-cell ellipsis.
TEST(CanvasTest, FillAndTwoCols) {
  static const struct {
    const char* name;
    std::string got, want;
  } cases[] = {
      {"fill pads", term::fill("ab", 4), "ab  "},
      {"fill cuts without a tail", term::fill("abcdef", 4), "abcd"},
      {"fill below zero", term::fill("ab", -2), ""},
      // n = 10, right "ab": the left text may take 7 cells.
      {"left that fits", term::twoCols("1234567", "ab", 10), "1234567 ab"},
      {"left one cell too long", term::twoCols("12345678", "ab", 10), "123456… ab"},
      {"short left", term::twoCols("1", "ab", 10), "1       ab"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// A box at x 1, y 0, 20 cells wide uses one border row above and one below its lines, indents text
// two cells and pads it to the border; row 4 stays empty.
TEST(CanvasTest, BoxDrawsBorderAndKeepsTheBackgroundBehindStyledWords) {
  term::SetProfile(term::ColorProfile::TrueColor);
  term::Frame f = term::newFrame(5);
  std::string word = term::Render(term::Fg("#ff0000"), "hot");
  term::box(f, 1, 0, 20, {word + " stuff", "plain"}, "#181818");
  EXPECT_EQ(term::StripEscapes(f.lines[0]), " ┌──────────────────┐");
  EXPECT_EQ(term::StripEscapes(f.lines[1]), " │  hot stuff       │");
  EXPECT_EQ(term::StripEscapes(f.lines[2]), " │  plain           │");
  EXPECT_EQ(term::StripEscapes(f.lines[3]), " └──────────────────┘");
  EXPECT_EQ(f.lines[4], "");
  term::Style bg;
  bg.bg = term::ParseHex("#181818");
  std::string bgSeq = term::StyleSequence(bg, term::ColorProfile::TrueColor);
  ASSERT_FALSE(bgSeq.empty());
  // The index just past "hot": the styled word ends in a reset, and box must write the background
  // sequence again right after it, or the rest of the row would lose the #181818 background.
  size_t after = f.lines[1].find("hot") + 3;
  EXPECT_EQ(f.lines[1].substr(after, term::kReset.size() + bgSeq.size()),
            std::string(term::kReset) + bgSeq);
}

// With sixteen colours #181818 maps to black (index 0), so the test expects the border in SGR 90
// over background 40 rather than an unseen black on black.
TEST(CanvasTest, BoxBorderStaysVisibleWithSixteenColours) {
  // A dark border on a dark background: both would be black.
  term::SetProfile(term::ColorProfile::Ansi16);
  term::Frame f = term::newFrame(3);
  term::box(f, 0, 0, 10, {"x"}, "#181818");
  EXPECT_NE(f.lines[0].find("\x1b[90;40m┌"), std::string::npos) << f.lines[0];
  // The profile is a process-wide setting read by Render and box, so it is put back for the tests
  // that follow.
  term::SetProfile(term::ColorProfile::TrueColor);
}

}  // namespace
