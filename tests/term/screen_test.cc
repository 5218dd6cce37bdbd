// Row redraws: only rows that changed are written again.
#include "term/screen.h"

#include <gtest/gtest.h>

namespace term {
namespace {

// The search resumes one byte past each hit, so overlapping matches are counted too.
int Count(const std::string& s, const std::string& what) {
  int n = 0;
  for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
  return n;
}

// A fresh Screen clears with "\x1b[2J" and places each row with a 1-based "\x1b[row;1H" before its
// text.
TEST(ScreenTest, FirstDrawingClearsAndWritesEveryRow) {
  Screen screen;
  std::string out = Redraw(screen, "one\ntwo\nthree", 10, 3);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1Hone"), std::string::npos);
  EXPECT_NE(out.find("\x1b[2;1Htwo"), std::string::npos);
  EXPECT_NE(out.find("\x1b[3;1Hthree"), std::string::npos);
}

// Each case draws the same three rows first, then the next text. An unchanged frame writes nothing
// at all; a row that disappears (row 3 here) is still written so it can be blanked, and a change
// of escapes alone counts as a change.
TEST(ScreenTest, RewritesOnlyChangedRows) {
  static const struct {
    const char* name;
    std::string next;
    std::vector<int> rows;  // 1-based rows written
  } cases[] = {
      {"nothing changed", "one\ntwo\nthree", {}},
      {"middle row", "one\nTWO\nthree", {2}},
      {"first and last", "1\ntwo\n3", {1, 3}},
      {"row removed at the end", "one\ntwo", {3}},
      {"style change only", "one\n\x1b[1mtwo\x1b[0m\nthree", {2}},
  };
  for (const auto& c : cases) {
    Screen screen;
    Redraw(screen, "one\ntwo\nthree", 10, 3);
    std::string out = Redraw(screen, c.next, 10, 3);
    if (c.rows.empty()) {
      EXPECT_EQ(out, "") << c.name;
      continue;
    }
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos) << c.name;
    // Each written row starts with one cursor move to column 1, so the number of ";1H" equals the
    // number of rows written.
    EXPECT_EQ(Count(out, ";1H"), static_cast<int>(c.rows.size())) << c.name;
    for (int r : c.rows) {
      EXPECT_NE(out.find("\x1b[" + std::to_string(r) + ";1H"), std::string::npos)
          << c.name << " row " << r;
    }
  }
}

// A width change from 10 to 4 clears the whole screen again, and "abcdef" is cut to "abcd"
// followed by a reset.
TEST(ScreenTest, ResizeRedrawsEverythingAndRowsAreCut) {
  Screen screen;
  Redraw(screen, "abcdef\nx", 10, 2);
  std::string out = Redraw(screen, "abcdef\nx", 4, 2);
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;1Habcd\x1b[0m"), std::string::npos);
  EXPECT_EQ(out.find("abcde"), std::string::npos);
  // A full-width row is not followed by an erase, which would wipe its last cell.
  EXPECT_EQ(out.find("abcd\x1b[0m\x1b[K"), std::string::npos);
  // A row shorter than the width gets "\x1b[K" after its reset to erase whatever the old row left
  // to its right.
  EXPECT_NE(out.find("x\x1b[0m\x1b[K"), std::string::npos);
  // Rows beyond the height are dropped.
  Screen small;
  // Height 2 keeps only "a" and "b"; Invalidate makes the next Redraw clear again even though the
  // text is the same.
  EXPECT_EQ(Redraw(small, "a\nb\nc", 5, 2).find("c"), std::string::npos);
  Invalidate(small);
  EXPECT_NE(Redraw(small, "a\nb\nc", 5, 2).find("\x1b[2J"), std::string::npos);
}

}  // namespace
}  // namespace term
