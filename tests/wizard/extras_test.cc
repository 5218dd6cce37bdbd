// The Extras step with keys.
#include "wizard/extras.h"

#include <gtest/gtest.h>

#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

TEST(ExtrasTest, ExtrasKeys) {
  wizard::wizard w = makeWizard({.initial = {{"codex", true}}});
  press(w, {"enter", " "});
  EXPECT_FALSE(w.choices.AutoUpdate);
  press(w, {"a"});
  EXPECT_TRUE(w.choices.AutoUpdate);
  EXPECT_TRUE(w.choices.AddServices);
  press(w, {"down", "down", "down", "down"});
  EXPECT_EQ(w.optionCursor, wizard::kExtraCount);
  press(w, {"left", "?"});
  EXPECT_TRUE(w.help);
  press(w, {" "});
  EXPECT_EQ(w.step, wizard::stepKeys);
}

}  // namespace
