// The Review step with keys.
#include "wizard/review.h"

#include <gtest/gtest.h>

#include "wizard_fixture.h"

namespace {

using namespace wizardtest;

TEST(ReviewTest, PageDownOnAShortReviewDoesNothing) {
  wizard::Wizard w = makeWizard({.remove = true, .initial = {{"codex", true}}});
  press(w, {"enter"});
  ASSERT_EQ(w.step, wizard::stepReview);
  // With one tool the review fits the screen, so neither a page nor a line move scrolls it and
  // detailTop stays 0.
  press(w, {"pgdown", "down"});
  EXPECT_EQ(w.detailTop, 0);
}

}  // namespace
