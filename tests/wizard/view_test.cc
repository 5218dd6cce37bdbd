// Drawing: the logo, the geometry at the layout breakpoints, the frame of
// every screen and the notice for a terminal that is too small.
#include "wizard/view.h"

#include <gtest/gtest.h>

#include "term/width.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// Draws the wizard and strips escape sequences from every row, so the tests compare only text and
// columns.
std::vector<std::string> plainScreen(const wizard::Wizard& w) {
  std::vector<std::string> rows;
  for (const auto& l : wizard::draw(w).lines) rows.push_back(term::StripEscapes(l));
  return rows;
}

// The logo packs two glyph rows into each line of half blocks; the loops also require every
// glyph's rows to share one length and every logo line one display width.
TEST(ViewTest, LogoPairsGlyphRowsIntoHalfBlocks) {
  auto lines = wizard::logo("AN");
  EXPECT_EQ(lines[0], "▄▀▄ █▄ █");
  EXPECT_EQ(lines[1], "█▀█ █ ██");
  EXPECT_EQ(lines[2], "▀ ▀ ▀  ▀");
  for (const auto& [letter, rows] : wizard::glyphs())
    for (const auto& r : rows) EXPECT_EQ(r.size(), rows[0].size()) << letter;
  for (const auto& l : wizard::logoLines())
    EXPECT_EQ(term::Width(l), term::Width(wizard::logoLines()[0]));
}

// Without a sidebar the panel spans the width minus 4 from column 2 (49 gives 45). At 88 the
// 22-column sidebar starts at column 2 (27 − 22 − 3) and the panel runs from 27 for 59 columns,
// leaving 2 on the right. The big logo needs at least 65 columns and 30 rows.
TEST(ViewTest, LayoutBreakpoints) {
  static const struct {
    const char* name;
    int width, height;
    bool tall;
    int top, sidebar, span, left;
  } cases[] = {
      {"small header below 50 columns", 49, 30, false, 3, 0, 45, 2},
      {"small header while the step indicator would run into the logo", 64, 30, false, 3, 0, 60, 2},
      {"big logo from 65x30", 65, 30, true, 7, 0, 61, 2},
      {"small header below 30 rows, so that 80x24 shows more tools", 80, 29, false, 3, 0, 76, 2},
      {"no sidebar at 87", 87, 30, true, 7, 0, 83, 2},
      {"sidebar from 88", 88, 30, true, 7, 22, 59, 27},
      {"panel at most 96, centred with the sidebar", 200, 50, true, 7, 22, 96, 64},
  };
  for (const auto& c : cases) {
    wizard::Wizard w = makeWizard();
    w.width = c.width;
    w.height = c.height;
    wizard::Geometry g = wizard::layout(w);
    EXPECT_EQ(g.tall, c.tall) << c.name;
    EXPECT_EQ(g.top, c.top) << c.name;
    EXPECT_EQ(g.sidebar, c.sidebar) << c.name;
    EXPECT_EQ(g.span, c.span) << c.name;
    EXPECT_EQ(g.left, c.left) << c.name;
  }
}

// Below 38×17 the frame is only the notice: one line per row, two text lines cut to the width, the
// rest empty and no click targets. At 10 columns the first line keeps just "Resize to ".
TEST(ViewTest, TooSmallTerminalShowsOnlyTheNotice) {
  static const struct {
    const char* name;
    int width, height;
    const char* first;
  } cases[] = {
      {"too narrow", 37, 40, "Resize to at least 38×17."},
      {"too low", 100, 16, "Resize to at least 38×17."},
      {"cut to the width", 10, 5, "Resize to "},
  };
  for (const auto& c : cases) {
    wizard::Wizard w = makeWizard();
    w.width = c.width;
    w.height = c.height;
    term::Frame f = wizard::draw(w);
    // Even at 5 rows the frame has exactly as many lines as the terminal has rows.
    ASSERT_EQ(f.lines.size(), static_cast<size_t>(c.height)) << c.name;
    EXPECT_EQ(f.lines[0], c.first) << c.name;
    EXPECT_EQ(f.lines[1], term::Truncate("Press q to quit.", c.width)) << c.name;
    for (size_t i = 2; i < f.lines.size(); ++i) EXPECT_EQ(f.lines[i], "") << c.name;
    EXPECT_TRUE(f.hits.empty()) << c.name;
  }
}

TEST(ViewTest, ChromeOfTheSmallestAndTheTallScreen) {
  wizard::Wizard w = makeWizard();
  w.width = 38;
  w.height = 17;
  auto rows = plainScreen(w);
  ASSERT_EQ(rows.size(), 17u);
  // At the minimum size row 0 is empty, the header is on row 1, the dotted rule on row 2 and the
  // panel's corner at column 2 of row 3, with the help line on row 15.
  EXPECT_EQ(rows[0], "");
  // The title gives way to the step indicator, whole words only.
  EXPECT_EQ(rows[1], "  Harrowind       Step 1 of 5  Tools");
  EXPECT_NE(rows[1].find("Step 1 of 5  Tools"), std::string::npos);
  EXPECT_NE(rows[2].find("┄┄┄"), std::string::npos);
  EXPECT_EQ(rows[3].find("┌"), 2u);
  EXPECT_NE(rows[15].find("enter next  q/esc quit  ? help"), std::string::npos);

  // At 80×30 the tall header puts the step indicator on row 3 and the tagline on row 4, leaves row
  // 6 empty and starts the panel on row 7, the top given by the layout.
  w.width = 80;
  w.height = 30;
  rows = plainScreen(w);
  EXPECT_NE(rows[4].find("I N S T A L L E R  experimental"), std::string::npos);
  EXPECT_NE(rows[3].find("Step 1 of 5  Tools"), std::string::npos);
  EXPECT_EQ(rows[6], "");
  EXPECT_EQ(rows[7].find("┌"), 2u);
  for (const auto& r : rows) EXPECT_LE(term::Width(r), 80);
  // From 50 columns up the step indicator never covers the logo.
  for (int width = 50; width < 88; ++width) {
    w.width = width;
    rows = plainScreen(w);
    if (!wizard::layout(w).tall) continue;
    EXPECT_NE(rows[3].find("Step 1 of 5  Tools"), std::string::npos) << width;
    EXPECT_NE(rows[3].find("▀ ▀ ▀ ▀"), std::string::npos) << width;
  }
}

// While the terminal is below the minimum, keys and clicks are dropped rather than queued. After
// growing to 80×24 one "a" turns on models for the detected tools that take it, Claude Code and
// Codex.
TEST(ViewTest, InputWaitsWhileTheTerminalIsTooSmall) {
  wizard::Wizard w = makeWizard();
  wizard::Update(w, term::WindowSizeMsg{30, 10});
  press(w, {"a", "enter"});
  wizard::Update(w, term::MouseMsg{5, 5, term::MouseButton::Left, term::MouseAction::Press});
  EXPECT_EQ(w.step, wizard::stepTools);
  EXPECT_EQ(w.models, (std::vector<bool>{0, 0, 0, 0}));
  wizard::Update(w, term::WindowSizeMsg{80, 24});
  press(w, {"a"});
  EXPECT_EQ(w.models, (std::vector<bool>{1, 1, 0, 0}));
}

// footerBase places the button four rows above its base, eight rows under the panel's bottom
// corner, so on a 200×50 screen the button sits four rows below that corner instead of at the
// bottom of the screen.
TEST(ViewTest, TheButtonStaysUnderThePanelOnABigScreen) {
  wizard::Wizard w = makeWizard();
  w.width = 200;
  w.height = 50;
  auto rows = plainScreen(w);
  int bottom = -1, button = -1;
  for (size_t y = 0; y < rows.size(); ++y) {
    if (rows[y].find("└") != std::string::npos) bottom = static_cast<int>(y);
    if (rows[y].find("[ Continue ]") != std::string::npos) button = static_cast<int>(y);
  }
  ASSERT_GT(bottom, 0);
  EXPECT_EQ(button, bottom + 4);
}

// The sample is 18 columns wide (3 + 3 + 3 + 3 + 6). At 16 each three-space gap shrinks to two
// before any hint is dropped.
TEST(ViewTest, TheHelpLineKeepsItsHelpKey) {
  EXPECT_EQ(wizard::fitHelp("a b   c d   ? help", 18), "a b   c d   ? help");
  EXPECT_EQ(wizard::fitHelp("a b   c d   ? help", 16), "a b  c d  ? help");
  // Narrower, the least needed hints go whole: "a" and the moving keys
  // before "enter", "q" and "? help".
  const std::string tools =
      "↑↓ move   ←→ column   space toggle   a detected   enter next   q/esc quit   ? help";
  // Adding "a detected" to the 44-column line would need 56 columns, over 50; at 40 the 30-column
  // line has no room for "space toggle", which would make it 44.
  EXPECT_EQ(wizard::fitHelp(tools, 50), "space toggle  enter next  q/esc quit  ? help");
  EXPECT_EQ(wizard::fitHelp(tools, 40), "enter next  q/esc quit  ? help");
  // On real screens of 80 and 100 columns the two hints that must stay still appear somewhere.
  for (int width : {80, 100}) {
    wizard::Wizard w = makeWizard();
    w.width = width;
    std::string all;
    for (const auto& r : plainScreen(w)) all += r + "\n";
    EXPECT_NE(all.find("enter next"), std::string::npos) << width << "\n" << all;
    EXPECT_NE(all.find("? help"), std::string::npos) << width << "\n" << all;
  }
}

TEST(ViewTest, SidebarFollowsTheSteps) {
  wizard::Wizard w = makeWizard({.remove = true});
  w.width = 100;
  w.height = 30;
  wizard::Geometry g = wizard::layout(w);
  // The sidebar's first column is the panel's left edge minus the sidebar width and a three-column
  // gap; the last check below measures the leading spaces of the STEPS row against it.
  int sx = g.left - g.sidebar - 3;
  auto at = [&](const std::vector<std::string>& rows, int y) {
    return rows[y].substr(rows[y].find_first_not_of(' '));
  };
  auto rows = plainScreen(w);
  EXPECT_EQ(at(rows, g.top).rfind("STEPS", 0), 0u);
  EXPECT_EQ(at(rows, g.top + 2).rfind("› 1  Tools", 0), 0u);
  EXPECT_EQ(at(rows, g.top + 3).rfind("2  Review", 0), 0u);
  // Removing has three steps, so on step 1 two are left.
  EXPECT_EQ(at(rows, g.top + 6).rfind("2 steps left", 0), 0u);
  EXPECT_EQ(term::Width(rows[g.top].substr(0, rows[g.top].find("STEPS"))), sx);

  // Once the apply step is complete every step is ticked and the count gives way to "All done".
  w.step = wizard::stepApply;
  w.complete = true;
  rows = plainScreen(w);
  EXPECT_EQ(at(rows, g.top + 2).rfind("✓ 1  Tools", 0), 0u);
  EXPECT_EQ(at(rows, g.top + 3).rfind("✓ 2  Review", 0), 0u);
  EXPECT_EQ(at(rows, g.top + 4).rfind("✓ 3  Remove", 0), 0u);
  EXPECT_EQ(at(rows, g.top + 6).rfind("All done", 0), 0u);
}

}  // namespace
