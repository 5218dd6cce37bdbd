// Choosing tools and extras with keys and the mouse, and scrolling.
#include "wizard/grid.h"

#include <gtest/gtest.h>

#include "term/width.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

std::vector<toolRow> fifteenTools() {
  static const char* names[] = {"Tool 00", "Tool 01", "Tool 02", "Tool 03", "Tool 04",
                                "Tool 05", "Tool 06", "Tool 07", "Tool 08", "Tool 09",
                                "Tool 10", "Tool 11", "Tool 12", "Tool 13", "Tool 14"};
  std::vector<toolRow> out;
  for (int i = 0; i < 15; ++i) out.push_back({names[i], names[i], targets::KindModels, true});
  return out;
}

std::string plainRow(const wizard::Wizard& w, int y) {
  return term::StripEscapes(wizard::draw(w).lines[y]);
}

TEST(GridTest, FifteenToolsScrollInAFourRowWindow) {
  wizard::Wizard w = makeWizard({}, fifteenTools());
  w.height = 20;
  ASSERT_EQ(wizard::toolCapacity(w), 4);
  wizard::Geometry g = wizard::layout(w);
  // Title, empty line, four tools, empty line, counter.
  EXPECT_NE(plainRow(w, g.top + 1 + 7).find("1–4 of 15 tools"), std::string::npos);
  press(w, {"down", "down", "down"});
  EXPECT_EQ(w.toolTop, 0);
  press(w, {"j"});
  EXPECT_EQ(w.toolCursor, 4);
  EXPECT_EQ(w.toolTop, 1);
  EXPECT_NE(plainRow(w, g.top + 1 + 7).find("2–5 of 15 tools"), std::string::npos);
  // Past the last tool onto Continue; the last tool stays in view.
  for (int i = 0; i < 20; ++i) press(w, {"down"});
  EXPECT_EQ(w.toolCursor, 15);
  EXPECT_EQ(w.toolTop, 11);
  press(w, {" "});
  EXPECT_EQ(w.step, wizard::stepTools);
  EXPECT_EQ(w.message, "Turn on Models or Web MCP for at least one tool, then continue.");
  press(w, {"a", " "});
  EXPECT_EQ(w.step, wizard::stepExtras);
}

TEST(GridTest, WheelStopsAtTheLastFullPage) {
  wizard::Wizard w = makeWizard({}, fifteenTools());
  w.height = 20;  // a four-row window
  for (int i = 0; i < 10; ++i)
    wizard::Update(w, term::MouseMsg{10, 10, term::MouseButton::WheelDown});
  EXPECT_EQ(w.toolTop, 11);
  EXPECT_EQ(w.toolCursor, 11);
  wizard::Update(w, term::MouseMsg{10, 10, term::MouseButton::WheelUp});
  EXPECT_EQ(w.toolTop, 8);
  EXPECT_EQ(w.toolCursor, 11);
}

TEST(GridTest, AllOnOrAllOff) {
  // Claude Code, Codex, Cursor (web only) found; Qwen Code not found.
  static const struct {
    const char* name;
    bool remove;
    std::vector<bool> models, web;          // before "a"
    std::vector<bool> wantModels, wantWeb;  // after
  } cases[] = {
      {"all found on: all off", false, {1, 1, 0, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}},
      {"one flag missing: all on", false, {1, 0, 0, 0}, {1, 1, 1, 0}, {1, 1, 0, 0}, {1, 1, 1, 0}},
      {"removing: every tool", true, {0, 1, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}},
      {"removing, all on: all off", true, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    wizard::Wizard w = makeWizard({.remove = c.remove});
    w.models = c.models;
    w.web = c.web;
    w.message = "old";
    press(w, {"a"});
    EXPECT_EQ(w.models, c.wantModels) << c.name;
    EXPECT_EQ(w.web, c.wantWeb) << c.name;
    EXPECT_EQ(w.message, "") << c.name;
  }
}

TEST(GridTest, KeysOnTheGrid) {
  static const struct {
    const char* name;
    bool remove;
    std::vector<std::string> keys;
    std::vector<bool> models, web;
    const char* message;
  } cases[] = {
      {"space toggles models", false, {" "}, {1, 0, 0, 0}, {0, 0, 0, 0}, ""},
      {"right then space toggles web", false, {"l", " "}, {0, 0, 0, 0}, {1, 0, 0, 0}, ""},
      // The cursor never rests on the empty Models cell of a web-only row;
      // a click on it still answers with the message (ClicksToggleCells).
      {"web-only row: space toggles its one box",
       false,
       {"down", "down", " "},
       {0, 0, 0, 0},
       {0, 0, 1, 0},
       ""},
      {"back on a models row the chosen column holds",
       false,
       {"down", "down", " ", "up", " "},
       {0, 1, 0, 0},
       {0, 0, 1, 0},
       ""},
      {"removing: left and right change nothing",
       true,
       {"right", " "},
       {1, 0, 0, 0},
       {0, 0, 0, 0},
       ""},
  };
  for (const auto& c : cases) {
    wizard::Wizard w = makeWizard({.remove = c.remove});
    press(w, c.keys);
    EXPECT_EQ(w.models, c.models) << c.name;
    EXPECT_EQ(w.web, c.web) << c.name;
    EXPECT_EQ(w.message, c.message) << c.name;
    if (c.remove) {
      EXPECT_EQ(w.column, 0) << c.name;
    }
  }
}

TEST(GridTest, ClicksToggleCells) {
  wizard::Wizard w = makeWizard();
  wizard::Geometry g = wizard::layout(w);
  int row0 = g.top + 3;  // border, title, empty line
  int L = term::Width("Models  Web MCP");
  auto click = [&](int x, int y) {
    drain(w, wizard::Update(
                 w, term::MouseMsg{x, y, term::MouseButton::Left, term::MouseAction::Press}));
  };
  click(g.left + 6, row0);  // the name of Claude Code: both its boxes
  EXPECT_EQ(w.models, (std::vector<bool>{1, 0, 0, 0}));
  EXPECT_EQ(w.web, (std::vector<bool>{1, 0, 0, 0}));
  click(g.left + g.span - L + 7, row0 + 1);  // the Web MCP box of Codex
  EXPECT_EQ(w.web, (std::vector<bool>{1, 1, 0, 0}));
  EXPECT_EQ(w.toolCursor, 1);
  EXPECT_EQ(w.column, 1);
  click(g.left + 6, row0 + 2);  // the name of Cursor: the one box it has
  EXPECT_EQ(w.web, (std::vector<bool>{1, 1, 1, 0}));
  EXPECT_EQ(w.message, "");
  click(g.left + g.span - L, row0 + 2);  // Cursor's Models cell, which it lacks
  EXPECT_EQ(w.message, "This tool takes only the Web MCP, models are added by hand.");
  EXPECT_EQ(w.models, (std::vector<bool>{1, 0, 0, 0}));
  click(g.left + 6, row0);  // a name with every box on turns them off
  EXPECT_EQ(w.models, (std::vector<bool>{0, 0, 0, 0}));
  EXPECT_EQ(w.web, (std::vector<bool>{0, 1, 1, 0}));
  EXPECT_EQ(w.message, "");
  click(g.left + 6, row0);
  // Releases and motion are ignored.
  wizard::Update(
      w, term::MouseMsg{g.left + 6, row0, term::MouseButton::Left, term::MouseAction::Release});
  EXPECT_EQ(w.models, (std::vector<bool>{1, 0, 0, 0}));
  // Continue sits four rows above the footer base, at the panel's right edge.
  click(g.left + g.span - 3, footerBase(wizard::draw(w).lines) - 4);
  EXPECT_EQ(w.step, wizard::stepExtras);
  click(g.left + 5, g.top + 3);  // the first option row
  EXPECT_FALSE(w.choices.autoUpdate);
  EXPECT_EQ(w.optionCursor, 0);
}

TEST(GridTest, ToolsScreenRows) {
  wizard::Wizard w = makeWizard({.initial = {{"qwen", true}}});
  wizard::Geometry g = wizard::layout(w);
  auto rows = wizard::draw(w).lines;
  auto plain = [&](int y) { return term::StripEscapes(rows[y]); };
  EXPECT_NE(plain(g.top + 1).find("Pick your coding tools"), std::string::npos);
  EXPECT_NE(plain(g.top + 1).find("Models  Web MCP  │"), std::string::npos);
  // The cursor starts on the chosen tool.
  EXPECT_NE(plain(g.top + 3).find("  Claude Code"), std::string::npos);
  EXPECT_NE(plain(g.top + 6).find("│ Qwen Code"), std::string::npos);
  EXPECT_NE(plain(g.top + 5).find("Cursor"), std::string::npos);
  EXPECT_NE(plain(g.top + 5).find(" -      [ ]"), std::string::npos);
  EXPECT_NE(plain(g.top + 6).find("Qwen Code (not found)"), std::string::npos);
  EXPECT_NE(plain(g.top + 6).find("[x]     [x]"), std::string::npos);
  int base = footerBase(rows);
  EXPECT_NE(plain(base - 5).find("Not found? The config is written now"), std::string::npos);
  EXPECT_NE(plain(base - 4).find("[ Continue ]"), std::string::npos);

  wizard::Wizard r = makeWizard({.remove = true});
  rows = wizard::draw(r).lines;
  EXPECT_NE(plain(g.top + 1).find("Pick tools to remove Harrowind from"), std::string::npos);
  EXPECT_NE(plain(footerBase(rows) - 2).find("a all"), std::string::npos);
}

}  // namespace
