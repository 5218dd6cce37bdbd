// Display width of terminal text, and cutting and wrapping by cells.
#include "term/width.h"

#include <gtest/gtest.h>

#include "term/style.h"

namespace term {
namespace {

// Wide characters and emoji take two cells, combining marks and the zero-width space none, SGR and
// OSC 8 sequences (ended by BEL or ESC \) none, and an invalid byte one.
TEST(WidthTest, CountsCells) {
  static const struct {
    const char* name;
    std::string text;
    int want;
  } cases[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"wide", "日本", 4},
      {"fullwidth letter", "Ａ", 2},
      {"combining mark", "e\xcc\x81", 1},
      {"emoji", "😀", 2},
      {"box drawing", "┌─┐", 3},
      {"ellipsis", "…", 1},
      {"sgr", "\x1b[1;38;2;1;2;3mred\x1b[0m", 3},
      {"osc 8 link", "\x1b]8;;https://x.test\alink\x1b]8;;\a", 4},
      {"osc ended by st", "\x1b]8;;u\x1b\\ab\x1b]8;;\x1b\\", 2},
      {"invalid byte", "\xff", 1},
      {"zero width space",
       "a\xe2\x80\x8b"
       "b",
       2},
  };
  for (const auto& c : cases) EXPECT_EQ(Width(c.text), c.want) << c.name;
}

// Room for the tail is kept: "hello world" at 8 cells gives 7 characters plus "…". A wide
// character that would cross the limit is dropped, not split, so 5 cells keep only "日本" (4).
// Escapes survive the cut, and a tail wider than the room gives "".
TEST(WidthTest, TruncateKeepsEscapesAndNeverSplitsWideCharacters) {
  static const struct {
    const char* name;
    std::string text;
    int cells;
    std::string tail;
    std::string want;
  } cases[] = {
      {"fits", "hello", 5, "…", "hello"},
      {"cut with tail", "hello world", 8, "…", "hello w…"},
      {"cut without tail", "hello", 3, "", "hel"},
      {"wide crossing the limit", "日本語", 5, "", "日本"},
      {"styled", "\x1b[31mhello\x1b[0m", 3, "", "\x1b[31mhel\x1b[0m"},
      {"negative", "abc", -1, "", ""},
      {"tail wider than room", "abc", 0, "…", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Truncate(c.text, c.cells, c.tail), c.want) << c.name;
  }
}

// Skipped cells drop their text but not the escapes in force; skipping past the end gives "".
TEST(WidthTest, SkipCellsCarriesTheStyleInForce) {
  EXPECT_EQ(SkipCells("\x1b[31mhello\x1b[0m", 2), "\x1b[31mllo\x1b[0m");
  // Skipping one cell of a wide character leaves a space for its second cell, so the width stays
  // right.
  EXPECT_EQ(SkipCells("日本", 1), " 本");
  EXPECT_EQ(SkipCells("ab", 5), "");
  EXPECT_EQ(StripEscapes(Render(Fg("#ff0000"), "x", ColorProfile::TrueColor)), "x");
}

// WrapWords breaks at spaces, splits words longer than the width, keeps existing newlines and
// turns empty text into one empty row.
TEST(WidthTest, Wraps) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(WrapWords("the quick brown fox", 10), (Rows{"the quick", "brown fox"}));
  EXPECT_EQ(WrapWords("abcdefghij", 4), (Rows{"abcd", "efgh", "ij"}));
  EXPECT_EQ(WrapWords("one\ntwo three", 20), (Rows{"one", "two three"}));
  EXPECT_EQ(WrapWords("", 5), (Rows{""}));
  // WrapChars cuts at the cell count regardless of spaces; with 3 cells only one two-cell
  // character fits in each row.
  EXPECT_EQ(WrapChars("a path/with spaces", 7), (Rows{"a path/", "with sp", "aces"}));
  EXPECT_EQ(WrapChars("日本語", 3), (Rows{"日", "本", "語"}));
}

// Each replacement keeps the cell width: wide characters become two '?', combining marks vanish
// and escapes are kept byte for byte.
TEST(WidthTest, ToAsciiKeepsEveryCellAndEveryEscape) {
  static const struct {
    const char* name;
    std::string text, want;
  } cases[] = {
      {"box", "┌──┐│x│└──┘", "+--+|x|+--+"},
      {"arrows and marks", "↑↓ ←→ › ✓ ✗ 38×17 1–4 · …", "^v <> > + x 38x17 1-4 . ."},
      {"logo blocks", "█▀▄ ", "#\"_ "},
      {"wide characters take two", "日本", "????"},
      {"combining marks take none", "e\u0301", "e"},
      {"escapes kept", "\x1b[31m│\x1b[0m\x1b]8;;http://a\a→\x1b]8;;\a",
       "\x1b[31m|\x1b[0m\x1b]8;;http://a\a>\x1b]8;;\a"},
      {"invalid byte",
       "a\xff"
       "b",
       "a?b"},
  };
  for (const auto& c : cases) {
    std::string got = ToAscii(c.text);
    EXPECT_EQ(got, c.want) << c.name;
    // This second check holds the rule that the ASCII form has the same width as the original
    // text.
    EXPECT_EQ(Width(got), Width(c.text)) << c.name;
  }
}

// With an ASCII terminal the ellipsis is "...", three cells, so Truncate at 6 keeps only three
// letters.
TEST(WidthTest, TheEllipsisFollowsTheTerminal) {
  SetAsciiTerminal(true);
  EXPECT_EQ(Ellipsis(), "...");
  EXPECT_EQ(Truncate("abcdefgh", 6, Ellipsis()), "abc...");
  // The setting is process-wide and is put back for the tests that follow.
  SetAsciiTerminal(false);
  EXPECT_EQ(Ellipsis(), "…");
}

}  // namespace
}  // namespace term
