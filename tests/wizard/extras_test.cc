// The Extras step with keys.
#include "wizard/extras.h"

#include <gtest/gtest.h>

#include "term/width.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

// On the first extras row, space turns autoUpdate off and "a" turns it back on. Four downs stop at
// kExtraCount, the Continue row.
TEST(ExtrasTest, ExtrasKeys) {
  wizard::Wizard w = makeWizard({.initial = {{"codex", true}}});
  press(w, {"enter", " "});
  EXPECT_FALSE(w.choices.autoUpdate);
  press(w, {"a"});
  EXPECT_TRUE(w.choices.autoUpdate);
  EXPECT_TRUE(w.choices.addServices);
  press(w, {"down", "down", "down", "down"});
  EXPECT_EQ(w.optionCursor, wizard::kExtraCount);
  press(w, {"left", "?"});
  EXPECT_TRUE(w.help);
  // The key list covers the screen: the next key only closes it.
  press(w, {" "});
  EXPECT_FALSE(w.help);
  EXPECT_EQ(w.step, wizard::stepExtras);
  press(w, {" "});
  EXPECT_EQ(w.step, wizard::stepKeys);
}

// With only a web-only tool, option 1 is the only one offered. Space toggles addServices on that
// row, and two downs stop at 1, the Continue row.
TEST(ExtrasTest, ModelListsAreOfferedOnlyWhenAChosenToolTakesModels) {
  // Cursor takes only the Web MCP.
  wizard::Wizard w = makeWizard({.initial = {{"cursor", true}}});
  press(w, {"enter"});
  ASSERT_EQ(w.step, wizard::stepExtras);
  EXPECT_EQ(wizard::offeredOptions(w), (std::vector<int>{1}));
  std::string screen;
  for (const auto& l : wizard::draw(w).lines) screen += term::StripEscapes(l) + "\n";
  EXPECT_EQ(screen.find("Keep model lists up to date"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Add the Harrowind MCP"), std::string::npos) << screen;
  // The one row, then Continue.
  press(w, {" "});
  EXPECT_FALSE(w.choices.addServices);
  press(w, {"down", "down"});
  EXPECT_EQ(w.optionCursor, 1);
  press(w, {" "});
  EXPECT_EQ(w.step, wizard::stepKeys);
}

TEST(ExtrasTest, ShortScreensKeepThePanelClearOfTheButton) {
  // The sizes include heights of 17 and 18 and widths down to 38.
  for (auto [width, height] : {std::pair{40, 20}, std::pair{38, 17}, std::pair{60, 18}}) {
    wizard::Wizard w = makeWizard({.initial = {{"codex", true}}});
    w.width = width;
    w.height = height;
    press(w, {"enter"});
    auto lines = wizard::draw(w).lines;
    int base = footerBase(lines);
    int bottom = -1;
    for (size_t y = 0; y < lines.size(); ++y)
      if (lines[y].find("└") != std::string::npos) bottom = static_cast<int>(y);
    // The panel must end more than five rows above footerBase, and Continue must sit on the row
    // four above it. No line may be wider than the screen.
    EXPECT_LT(bottom, base - 5) << width << "x" << height;
    EXPECT_NE(term::StripEscapes(lines[static_cast<size_t>(base - 4)]).find("[ Continue ]"),
              std::string::npos)
        << width << "x" << height;
    for (const auto& l : lines) EXPECT_LE(term::Width(l), width);
  }
}

}  // namespace
