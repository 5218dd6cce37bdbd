// The wizard's state and step flow, driven with messages as the loop would.
#include "ui/wizard.h"

#include <gtest/gtest.h>

#include "ui/keystep.h"
#include "wizard_fixture.h"

namespace {

using namespace uitest;
using ui::stepApply;
using ui::stepExtras;
using ui::stepKeys;
using ui::stepReview;
using ui::stepTools;

// same starts on unless both keys are given and they differ. Each input starts with the key it was
// given.
TEST(WizardTest, SameKeyStartsFromTheGivenKeys) {
  static const struct {
    const char* name;
    const char* key;
    const char* webKey;
    bool same;
  } cases[] = {
      {"no keys", "", "", true},
      {"different keys", "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", "sk-hrwd-bbbbbbbbbbbbbbbbbbbb", false},
      {"equal keys", "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", true},
      {"only a models key", "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", "", true},
  };
  for (const auto& c : cases) {
    ui::wizard w = makeWizard({.key = c.key, .webKey = c.webKey});
    EXPECT_EQ(w.same, c.same) << c.name;
    EXPECT_EQ(ui::InputValue(w.inputs[0]), c.key) << c.name;
    EXPECT_EQ(ui::InputValue(w.inputs[1]), c.webKey) << c.name;
  }
}

// Both columns follow registry order. preselect turns on every found tool: models for the models
// kind only, web for all of them, so not-found Qwen stays off. A named tool is on even when it was
// not found. When removing, a named web-only tool lands in the models column.
TEST(WizardTest, PreselectionFollowsInitialAndDetection) {
  // Tools in order: Claude Code, Codex, Cursor (web only), Qwen Code (not found).
  static const struct {
    const char* name;
    bool preselect;
    bool remove;
    std::map<std::string, bool> initial;
    std::vector<bool> models, web;
  } cases[] = {
      {"nothing chosen", false, false, {}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"web-only tool named", false, false, {{"cursor", true}}, {0, 0, 0, 0}, {0, 0, 1, 0}},
      {"web-only tool named, removing",
       false,
       true,
       {{"cursor", true}},
       {0, 0, 1, 0},
       {0, 0, 0, 0}},
      {"preselect takes found tools", true, false, {}, {1, 1, 0, 0}, {1, 1, 1, 0}},
      {"named tool that was not found", false, false, {{"qwen", true}}, {0, 0, 0, 1}, {0, 0, 0, 1}},
  };
  for (const auto& c : cases) {
    ui::wizard w = makeWizard({.preselect = c.preselect, .remove = c.remove, .initial = c.initial});
    EXPECT_EQ(w.models, c.models) << c.name;
    EXPECT_EQ(w.web, c.web) << c.name;
  }
}

// The defaults are 80x24, a finished key animation and four choices on. The MCP URL is the base
// plus "/v1/mcp". A 600-character key is cut to 512.
TEST(WizardTest, NewWizardStartsOnToolsWithTheChoicesOn) {
  ui::wizard w = makeWizard({.base = "https://example.test/api"});
  EXPECT_EQ(w.step, stepTools);
  EXPECT_EQ(w.width, 80);
  EXPECT_EQ(w.height, 24);
  EXPECT_EQ(w.keyAnim, 10);
  EXPECT_TRUE(w.choices.AddModels && w.choices.AddWeb && w.choices.AutoUpdate &&
              w.choices.AddServices);
  EXPECT_FALSE(w.choices.Refresh);
  EXPECT_EQ(w.choices.MCPURL, "https://example.test/api/v1/mcp");
  EXPECT_EQ(ui::InputValue(w.inputs[0]).size(), 0u);
  ui::wizard longKey = makeWizard({.key = std::string(600, 'k')});
  EXPECT_EQ(ui::InputValue(longKey.inputs[0]).size(), 512u);
}

// Each case starts a fresh wizard. Space toggles the first tool, and the message on an empty Enter
// depends on the mode. A forward move clears the message. Removing skips extras and keys.
TEST(WizardTest, KeysMoveThroughTheSteps) {
  static const struct {
    const char* name;
    bool remove;
    std::vector<std::string> keys;
    ui::step step;
    const char* message;
  } cases[] = {
      {"enter with nothing chosen",
       false,
       {"enter"},
       stepTools,
       "Turn on Models or Web MCP for at least one tool, then continue."},
      {"enter with nothing chosen, removing",
       true,
       {"enter"},
       stepTools,
       "Select a tool to remove Harrowind from, then continue."},
      {"a tool chosen", false, {" ", "enter"}, stepExtras, ""},
      {"message cleared by a forward move", false, {"enter", " ", "enter"}, stepExtras, ""},
      {"extras to keys", false, {" ", "enter", "enter"}, stepKeys, ""},
      {"keys back to extras", false, {" ", "enter", "enter", "esc"}, stepExtras, ""},
      {"extras back to tools", false, {" ", "enter", "backspace"}, stepTools, ""},
      {"removing goes straight to review", true, {" ", "enter"}, stepReview, ""},
      {"review back when removing", true, {" ", "enter", "esc"}, stepTools, ""},
  };
  for (const auto& c : cases) {
    ui::wizard w = makeWizard({.remove = c.remove});
    press(w, c.keys);
    EXPECT_EQ(w.step, c.step) << c.name;
    EXPECT_EQ(w.message, c.message) << c.name;
  }
}

// With no tools, Enter neither moves nor sets a message.
TEST(WizardTest, EmptyRegistryDoesNothingOnEnter) {
  ui::wizard w = makeWizard({}, {});
  press(w, {"enter"});
  EXPECT_EQ(w.step, stepTools);
  EXPECT_EQ(w.message, "");
}

TEST(WizardTest, QuitAndInterrupt) {
  ui::wizard w = makeWizard();
  // On the tools step, "q" and Esc both quit, while Ctrl+C interrupts.
  EXPECT_EQ(ui::Update(w, key("q")).kind, ui::Cmd::Kind::Quit);
  EXPECT_EQ(ui::Update(w, key("esc")).kind, ui::Cmd::Kind::Quit);
  EXPECT_EQ(ui::Update(w, key("ctrl+c")).kind, ui::Cmd::Kind::Interrupt);
}

// With only Cursor chosen, leaving extras turns AddModels and AutoUpdate off in the config, while
// AddWeb and AddServices stay on. keyAnim is 0 because the animation has just started.
TEST(WizardTest, LeavingExtrasWithOnlyWebToolsTurnsModelsOff) {
  ui::wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"cursor", true}}});
  press(w, {"enter", "enter"});
  ASSERT_EQ(w.step, stepKeys);
  EXPECT_FALSE(w.config.AddModels);
  EXPECT_TRUE(w.config.AddWeb);
  EXPECT_FALSE(w.config.AutoUpdate);
  EXPECT_TRUE(w.config.AddServices);
  EXPECT_EQ(w.keyAnim, 0);
  // The models key is offered for the web tools.
  EXPECT_EQ(ui::InputValue(w.inputs[1]), "sk-hrwd-aaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(w.focus, ui::fieldWebKey);
}

// A zero dimension is ignored and the previous value kept: 120x0 keeps the height of 24.
TEST(WizardTest, WindowSizeKeepsAZeroDimension) {
  ui::wizard w = makeWizard();
  ui::Update(w, ui::WindowSizeMsg{120, 0});
  EXPECT_EQ(w.width, 120);
  EXPECT_EQ(w.height, 24);
  ui::Update(w, ui::WindowSizeMsg{0, 40});
  EXPECT_EQ(w.width, 120);
  EXPECT_EQ(w.height, 40);
}

// Entering the step schedules frame 1. Each keyFrameMsg returns another After until ten frames
// have run and keyAnim reaches 10.
TEST(WizardTest, KeyAnimationRunsTenFramesInTheKeyStepOnly) {
  ui::wizard w = makeWizard({.initial = {{"codex", true}}});
  press(w, {"enter", "enter"});
  ASSERT_EQ(w.step, stepKeys);
  int ticks = 1;  // entering the step started the first
  while (ui::Update(w, ui::keyFrameMsg{}).kind == ui::Cmd::Kind::After) ++ticks;
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(w.keyAnim, 10);

  ui::wizard left = makeWizard({.initial = {{"codex", true}}});
  press(left, {"enter", "enter", "esc"});
  // Once the wizard has left the step, a frame message does nothing and keyAnim stays at 0.
  EXPECT_TRUE(ui::Update(left, ui::keyFrameMsg{}).Empty());
  EXPECT_EQ(left.keyAnim, 0);
}

// A pipeline whose review plans every tool with one change, whose apply
// fails the tools named in `failing` and whose save returns saveErr.
struct recorded {
  // This holds the tool IDs in apply order, one outcome count per save call, and the number of
  // review cancels.
  std::vector<std::string> applied;
  std::vector<size_t> saved;
  int cancels = 0;
};

ui::pipeline fakePipeline(recorded& rec, std::vector<std::string> failing,
                          std::optional<base::Error> saveErr) {
  ui::pipeline p;
  // The closures hold rec by reference, so rec must outlive every use of the wizard.
  p.review = [&rec](std::vector<ui::tool> tools, targets::Config cfg) {
    ui::reviewJob job;
    job.run = [tools, cfg] {
      ui::reviewReady r;
      r.config = cfg;
      for (const auto& t : tools)
        r.plans.push_back(ui::toolPlan{t, {{"/home/u/." + t.ID, "update"}}, std::nullopt});
      return r;
    };
    job.cancel = [&rec] { ++rec.cancels; };
    return job;
  };
  // This records the call, then sets an error only for the IDs listed in failing.
  p.apply = [&rec, failing](const ui::toolPlan& plan, const targets::Config&, bool) {
    rec.applied.push_back(plan.tool.ID);
    ui::toolOutcome o{plan.tool, {}, std::nullopt};
    for (const auto& f : failing)
      if (f == plan.tool.ID) o.err = base::New("could not write");
    return o;
  };
  p.save = [&rec, saveErr](const std::vector<ui::toolOutcome>& outcomes, const targets::Config&,
                           bool) {
    rec.saved.push_back(outcomes.size());
    return saveErr;
  };
  return p;
}

// A tool failure gives a generic verdict, but a save error replaces it. In every case both tools
// are applied in plan order and save runs once with both outcomes.
TEST(WizardTest, InstallAppliesEveryToolInOrderThenSaves) {
  static const struct {
    const char* name;
    std::vector<std::string> failing;
    std::optional<base::Error> saveErr;
    const char* verdict;  // "" for none
  } cases[] = {
      {"all good", {}, std::nullopt, ""},
      {"one tool fails", {"claude-code"}, std::nullopt, "some tools could not be configured"},
      {"save error wins", {"claude-code"}, base::New("could not save"), "could not save"},
  };
  for (const auto& c : cases) {
    recorded rec;
    ui::wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa",
                               .initial = {{"claude-code", true}, {"codex", true}},
                               .pipe = fakePipeline(rec, c.failing, c.saveErr)});
    press(w, {"enter", "enter"});
    ASSERT_EQ(w.step, stepKeys) << c.name;
    // drain runs the fake review at once and feeds its answer back, which moves the wizard to
    // review.
    drain(w, ui::checkKeys(w));
    ASSERT_EQ(w.step, stepReview) << c.name;
    ASSERT_EQ(w.plans.size(), 2u) << c.name;
    // Ctrl+C is ignored from the moment installing starts.
    ui::Cmd start = ui::Update(w, key("enter"));
    EXPECT_EQ(w.step, stepApply) << c.name;
    EXPECT_TRUE(ui::Update(w, key("ctrl+c")).Empty()) << c.name;
    EXPECT_TRUE(ui::Update(w, key("q")).Empty()) << c.name;
    // The install command is run only now, after the keys that were ignored, so those keys cannot
    // have touched it.
    drain(w, start);
    EXPECT_EQ(rec.applied, (std::vector<std::string>{"claude-code", "codex"})) << c.name;
    EXPECT_EQ(rec.saved, (std::vector<size_t>{2})) << c.name;
    EXPECT_TRUE(w.complete) << c.name;
    EXPECT_FALSE(w.working) << c.name;
    auto verdict = ui::failed(w);
    EXPECT_EQ(verdict ? verdict->Message() : "", c.verdict) << c.name;
    // Once complete, Enter quits.
    EXPECT_EQ(ui::Update(w, key("enter")).kind, ui::Cmd::Kind::Quit) << c.name;
  }
}

// Each checkKeys raises w.request. An answer counts only if its id equals the current request, so
// this late answer is dropped before and after a newer check.
TEST(WizardTest, StaleReviewAnswersAreDropped) {
  recorded rec;
  ui::wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa",
                             .initial = {{"codex", true}},
                             .pipe = fakePipeline(rec, {}, std::nullopt)});
  press(w, {"enter", "enter"});
  ui::checkKeys(w);  // started, its answer never delivered
  ASSERT_TRUE(w.working);
  int first = w.request;
  press(w, {"esc"});
  EXPECT_EQ(rec.cancels, 1);
  EXPECT_FALSE(w.working);
  // Enter from extras returns to the key step without starting a check.
  press(w, {"enter"});  // back in the key step, no new check yet
  ASSERT_EQ(w.step, stepKeys);
  ui::reviewReady late;
  late.id = first;
  ui::Update(w, late);
  EXPECT_EQ(w.step, stepKeys);

  ui::checkKeys(w);
  late.id = first;
  ui::Update(w, late);
  EXPECT_EQ(w.step, stepKeys) << "an older request number";
  late.id = w.request;
  ui::Update(w, late);
  EXPECT_EQ(w.step, stepReview);
}

// same is turned off first so that the web field is in the focus order. The refused answer then
// sets the message from its error and moves focus to the field it names.
TEST(WizardTest, RefusedKeyStaysWithMessageAndFocus) {
  ui::wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"codex", true}}});
  press(w, {"enter", "enter"});
  ui::checkKeys(w);
  ui::reviewReady refused;
  refused.id = w.request;
  refused.focus = ui::fieldWebKey;
  refused.err = base::New("This key was not accepted, check that it is active on the Keys page.");
  w.same = false;
  ui::Update(w, refused);
  EXPECT_EQ(w.step, stepKeys);
  EXPECT_FALSE(w.working);
  EXPECT_EQ(w.message, "This key was not accepted, check that it is active on the Keys page.");
  EXPECT_EQ(w.focus, ui::fieldWebKey);
  EXPECT_TRUE(w.inputs[1].focused);
}

// Backspace from review returns to the key step on Continue, and the plans are kept.
TEST(WizardTest, ReviewBackReturnsToContinue) {
  recorded rec;
  ui::wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa",
                             .initial = {{"codex", true}},
                             .pipe = fakePipeline(rec, {}, std::nullopt)});
  press(w, {"enter", "enter"});
  drain(w, ui::checkKeys(w));
  ASSERT_EQ(w.step, stepReview);
  press(w, {"backspace"});
  EXPECT_EQ(w.step, stepKeys);
  EXPECT_EQ(w.focus, ui::fieldContinue);
  EXPECT_EQ(w.plans.size(), 1u);
}

// Remove mode has three steps, with apply at index 2. Install mode has five, with review at index
// 3.
TEST(WizardTest, StepNamesFollowTheMode) {
  ui::wizard w = makeWizard({.remove = true});
  EXPECT_EQ(ui::steps(w), (std::vector<std::string>{"Tools", "Review", "Remove"}));
  w.step = stepApply;
  EXPECT_EQ(ui::stepIndex(w), 2);
  ui::wizard i = makeWizard();
  EXPECT_EQ(ui::steps(i).size(), 5u);
  i.step = stepReview;
  EXPECT_EQ(ui::stepIndex(i), 3);
}

}  // namespace
