// The wizard's state and step flow, driven with messages as the loop would.
#include "wizard/wizard.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "base/context.h"
#include "platform/env.h"
#include "platform/lock.h"
#include "setup/lock.h"
#include "support/temp_home.h"
#include "term/width.h"
#include "wizard/keystep.h"
#include "wizard/results.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;
using wizard::stepApply;
using wizard::stepExtras;
using wizard::stepKeys;
using wizard::stepReview;
using wizard::stepTools;

// same is true unless both keys are given and differ; an empty web key counts as the same.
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
    wizard::Wizard w = makeWizard({.key = c.key, .webKey = c.webKey});
    EXPECT_EQ(w.same, c.same) << c.name;
    // Whatever same is, each input starts with the key it was given.
    EXPECT_EQ(term::InputValue(w.inputs[0]), c.key) << c.name;
    EXPECT_EQ(term::InputValue(w.inputs[1]), c.webKey) << c.name;
  }
}

// While installing, a web-only tool named in initial gets only its Web column; while removing it
// is selected in the models column. Preselect turns on models for found tools that take them and
// Web for all found tools. A named tool that was not found is still selected in both columns.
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
    wizard::Wizard w =
        makeWizard({.preselect = c.preselect, .remove = c.remove, .initial = c.initial});
    EXPECT_EQ(w.models, c.models) << c.name;
    EXPECT_EQ(w.web, c.web) << c.name;
  }
}

// A new wizard assumes 80×24 and starts keyAnim at 10, its finished value. The MCP URL is the base
// with "/v1/mcp" appended, and a 600-character key is cut to 512 in its input.
TEST(WizardTest, NewWizardStartsOnToolsWithTheChoicesOn) {
  wizard::Wizard w = makeWizard({.base = "https://example.test/api"});
  EXPECT_EQ(w.step, stepTools);
  EXPECT_EQ(w.width, 80);
  EXPECT_EQ(w.height, 24);
  EXPECT_EQ(w.keyAnim, 10);
  EXPECT_TRUE(w.choices.addModels && w.choices.addWeb && w.choices.autoUpdate &&
              w.choices.addServices);
  EXPECT_FALSE(w.choices.refresh);
  EXPECT_EQ(w.choices.mcpURL, "https://example.test/api/v1/mcp");
  EXPECT_EQ(term::InputValue(w.inputs[0]).size(), 0u);
  wizard::Wizard longKey = makeWizard({.key = std::string(600, 'k')});
  EXPECT_EQ(term::InputValue(longKey.inputs[0]).size(), 512u);
}

// Installing goes Tools, Extras, Keys and Review, while removing goes from Tools straight to
// Review. Esc and backspace step back, and a forward move clears an earlier message, as in enter
// (message), space (select), enter.
TEST(WizardTest, KeysMoveThroughTheSteps) {
  static const struct {
    const char* name;
    bool remove;
    std::vector<std::string> keys;
    wizard::Step step;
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
    wizard::Wizard w = makeWizard({.remove = c.remove});
    press(w, c.keys);
    EXPECT_EQ(w.step, c.step) << c.name;
    EXPECT_EQ(w.message, c.message) << c.name;
  }
}

// With no tools at all, enter neither moves on nor sets the nothing-chosen message.
TEST(WizardTest, EmptyRegistryDoesNothingOnEnter) {
  wizard::Wizard w = makeWizard({}, {});
  press(w, {"enter"});
  EXPECT_EQ(w.step, stepTools);
  EXPECT_EQ(w.message, "");
}

// On the first step q and esc quit normally, while Ctrl+C is reported as an interrupt.
TEST(WizardTest, QuitAndInterrupt) {
  wizard::Wizard w = makeWizard();
  EXPECT_EQ(wizard::Update(w, key("q")).kind, term::Cmd::Kind::Quit);
  EXPECT_EQ(wizard::Update(w, key("esc")).kind, term::Cmd::Kind::Quit);
  EXPECT_EQ(wizard::Update(w, key("ctrl+c")).kind, term::Cmd::Kind::Interrupt);
}

// With only the web-only Cursor chosen, leaving Extras turns off models and auto update in the
// config, restarts the key animation at 0, copies the models key into the web key input and
// focuses that field.
TEST(WizardTest, LeavingExtrasWithOnlyWebToolsTurnsModelsOff) {
  wizard::Wizard w =
      makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"cursor", true}}});
  press(w, {"enter", "enter"});
  ASSERT_EQ(w.step, stepKeys);
  EXPECT_FALSE(w.config.addModels);
  EXPECT_TRUE(w.config.addWeb);
  EXPECT_FALSE(w.config.autoUpdate);
  EXPECT_TRUE(w.config.addServices);
  EXPECT_EQ(w.keyAnim, 0);
  // The models key is offered for the web tools.
  EXPECT_EQ(term::InputValue(w.inputs[1]), "sk-hrwd-aaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(w.focus, wizard::fieldWebKey);
}

// A zero in a size message keeps the previous value of that dimension instead of setting it to 0.
TEST(WizardTest, WindowSizeKeepsAZeroDimension) {
  wizard::Wizard w = makeWizard();
  wizard::Update(w, term::WindowSizeMsg{120, 0});
  EXPECT_EQ(w.width, 120);
  EXPECT_EQ(w.height, 24);
  wizard::Update(w, term::WindowSizeMsg{0, 40});
  EXPECT_EQ(w.width, 120);
  EXPECT_EQ(w.height, 40);
}

TEST(WizardTest, KeyAnimationRunsTenFramesInTheKeyStepOnly) {
  wizard::Wizard w = makeWizard({.initial = {{"codex", true}}});
  press(w, {"enter", "enter"});
  ASSERT_EQ(w.step, stepKeys);
  // Each frame message answers with another timer until the tenth frame, so the count ends at 10.
  int ticks = 1;  // entering the step started the first
  while (wizard::Update(w, wizard::KeyFrameMsg{}).kind == term::Cmd::Kind::After) ++ticks;
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(w.keyAnim, 10);

  wizard::Wizard left = makeWizard({.initial = {{"codex", true}}});
  // After going back to Extras a frame message starts no timer and keyAnim stays where leaving
  // reset it.
  press(left, {"enter", "enter", "esc"});
  EXPECT_TRUE(wizard::Update(left, wizard::KeyFrameMsg{}).Empty());
  EXPECT_EQ(left.keyAnim, 0);
}

TEST(WizardTest, InstallAppliesEveryToolInOrderThenSaves) {
  static const struct {
    const char* name;
    std::vector<std::string> failing;
    bool saveFails;
    const char* verdict;  // "" for none, "save" for the save error
  } cases[] = {
      {"all good", {}, false, ""},
      {"one tool fails", {"claude-code"}, false, "some tools could not be configured"},
      {"save error wins", {"claude-code"}, true, "save"},
  };
  for (const auto& c : cases) {
    testsupport::TempHome home;
    home.addCrontab();
    // A directory where the state file belongs makes saving fail.
    const std::string configRel = platform::ConfigDir().substr(home.home().size() + 1);
    // Writing a file inside setup.json makes that path a directory, so the state file cannot be
    // written.
    if (c.saveFails) home.write(configRel + "/harrowind/setup.json/keep", "");
    auto rec = std::make_shared<recorded>();
    rec->failing = c.failing;
    wizard::Wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa",
                                   .initial = {{"claude-code", true}, {"codex", true}}},
                                  defaultTools(), rec);
    press(w, {"enter", "enter"});
    ASSERT_EQ(w.step, stepKeys) << c.name;
    // checkKeys is run to the end by hand; its answer moves the wizard to Review with one plan per
    // chosen tool.
    drain(w, wizard::checkKeys(w));
    ASSERT_EQ(w.step, stepReview) << c.name;
    ASSERT_EQ(w.plans.size(), 2u) << c.name;
    // Ctrl+C leaves while nothing is written (the setup lock is awaited),
    // and is ignored from the moment the lock is held.
    term::Cmd start = wizard::Update(w, key("enter"));
    EXPECT_EQ(w.step, stepApply) << c.name;
    EXPECT_EQ(wizard::Update(w, key("ctrl+c")).kind, term::Cmd::Kind::Interrupt) << c.name;
    // Each run command is executed here, one at a time, so the state right after its first message
    // (the lock now held) can be checked before the rest is drained.
    for (const term::Cmd& run : start.cmds) {
      if (run.kind != term::Cmd::Kind::Run) continue;
      term::Cmd next = wizard::Update(w, run.work());
      ASSERT_TRUE(w.lock) << c.name;
      EXPECT_TRUE(wizard::Update(w, key("ctrl+c")).Empty()) << c.name;
      EXPECT_TRUE(wizard::Update(w, key("q")).Empty()) << c.name;
      drain(w, next);
    }
    // The failing Claude Code does not stop Codex; both are applied in selection order.
    EXPECT_EQ(rec->applied, (std::vector<std::string>{"claude-code", "codex"})) << c.name;
    // The state file records the tools that were set up.
    const std::string state =
        home.read(platform::JoinPath({configRel, "harrowind", "setup.json"})).value_or("");
    // Codex appears in the state file only when saving succeeded.
    EXPECT_EQ(state.find("\"codex\"") != std::string::npos, !c.saveFails) << c.name;
    EXPECT_TRUE(w.complete) << c.name;
    EXPECT_FALSE(w.working) << c.name;
    // A failing tool gives the generic verdict, and a failed save replaces it with the save error
    // held in runErr.
    auto verdict = wizard::failed(w);
    if (std::string(c.verdict) == "save") {
      ASSERT_TRUE(verdict) << c.name;
      EXPECT_EQ(verdict->Message(), w.runErr ? w.runErr->Message() : "") << c.name;
      EXPECT_NE(verdict->Message(), "some tools could not be configured") << c.name;
    } else {
      EXPECT_EQ(verdict ? verdict->Message() : "", c.verdict) << c.name;
    }
    // Once complete, enter quits.
    EXPECT_EQ(wizard::Update(w, key("enter")).kind, term::Cmd::Kind::Quit) << c.name;
  }
}

TEST(WizardTest, InstallWaitsForTheSetupLockAndNamesTheOtherRun) {
  testsupport::TempHome home;
  home.addCrontab();
  // This process takes the setup lock itself, so the run named as holding it has this process's
  // id.
  auto other = setup::lockSetup();  // another run in the middle of its work
  ASSERT_TRUE(other) << other.error().Message();
  auto rec = std::make_shared<recorded>();
  auto reviewed = [&] {
    wizard::Wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa",
                                   .initial = {{"claude-code", true}, {"codex", true}}},
                                  defaultTools(), rec);
    press(w, {"enter", "enter"});
    drain(w, wizard::checkKeys(w));
    EXPECT_EQ(w.step, stepReview);
    return w;
  };

  // While the wait lasts it is named, with the other run's process, and can
  // be left; each retry keeps waiting while the lock is held.
  auto previous = setup::SetSetupLockWaitForTest(std::chrono::hours(1));
  wizard::Wizard waiting = reviewed();
  press(waiting, {"enter"});
  EXPECT_TRUE(waiting.waitingLock);
  std::string shown;
  for (const auto& r : wizard::resultRows(waiting)) shown += term::StripEscapes(r) + " ";
  EXPECT_NE(shown.find("Waiting for another setup run (process " + std::to_string(getpid()) + ")"),
            std::string::npos)
      << shown;
  EXPECT_EQ(wizard::Update(waiting, key("ctrl+c")).kind, term::Cmd::Kind::Interrupt);
  // A retry while the lock is still held keeps waiting and writes nothing.
  drain(waiting, wizard::Update(waiting, wizard::LockRetryMsg{}));
  EXPECT_TRUE(waiting.waitingLock);
  EXPECT_TRUE(rec->applied.empty());

  // A wait that runs out ends the install with nothing written.
  setup::SetSetupLockWaitForTest(std::chrono::milliseconds(0));
  wizard::Wizard w = reviewed();
  press(w, {"enter"});
  setup::SetSetupLockWaitForTest(previous);

  EXPECT_TRUE(rec->applied.empty()) << "a tool was written under another run's lock";
  // Nothing was saved, so no state file exists under the home.
  EXPECT_FALSE(home.read(".config/harrowind/setup.json"));
  EXPECT_TRUE(w.complete);
  EXPECT_FALSE(w.working);
  EXPECT_FALSE(w.lock);
  auto verdict = wizard::failed(w);
  ASSERT_TRUE(verdict);
  // The verdict carries platform::ErrLocked, so callers can tell a held lock from other failures.
  EXPECT_TRUE(base::Is(*verdict, platform::ErrLocked)) << verdict->Message();
  // The screen shows the line like any other failure, and no tool as done.
  std::string rows, words;
  for (const auto& r : wizard::resultRows(w)) rows += term::StripEscapes(r) + "\n";
  // Long lines wrap; the words run on.
  for (char c : rows) {
    if (c == '\n') c = ' ';
    if (c != ' ' || (!words.empty() && words.back() != ' ')) words += c;
  }
  EXPECT_NE(rows.find("Claude Code  not started"), std::string::npos) << rows;
  EXPECT_NE(words.find(") is changing the setup; try again when it has finished"),
            std::string::npos)
      << rows;

  // Once the other run is done, an install takes the lock, holds it to the
  // saved state and lets it go.
  other->reset();
  wizard::Wizard again = makeWizard(
      {.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"codex", true}}}, defaultTools(), rec);
  press(again, {"enter", "enter"});
  drain(again, wizard::checkKeys(again));
  term::Cmd start = wizard::Update(again, key("enter"));
  for (const term::Cmd& c : start.cmds) {
    if (c.kind != term::Cmd::Kind::Run) continue;
    term::Cmd next = wizard::Update(again, c.work());
    ASSERT_TRUE(again.lock) << "the lock is held while tools are written";
    drain(again, next);
  }
  EXPECT_TRUE(again.complete);
  // After the state is saved the lock is let go.
  EXPECT_FALSE(again.lock);
  EXPECT_FALSE(wizard::failed(again));
  EXPECT_EQ(rec->applied, (std::vector<std::string>{"codex"}));
}

TEST(WizardTest, KeysThatComeWithANewStepDoNotActOnIt) {
  // A step that has just appeared drops keys and clicks; Ctrl+C still acts.
  wizard::Wizard w = makeWizard({.initial = {{"codex", true}}, .settle = std::chrono::hours(1)});
  press(w, {"enter"});  // the first screen was there from the start
  ASSERT_EQ(w.step, stepExtras);
  // Enter, backspace and space all arrive while Extras is new, so the step stays and space does
  // not toggle auto update off.
  press(w, {"enter", "backspace", " "});
  EXPECT_EQ(w.step, stepExtras);
  EXPECT_TRUE(w.choices.autoUpdate);
  wizard::Update(w, term::MouseMsg{5, 10, term::MouseButton::Left, term::MouseAction::Press});
  EXPECT_EQ(w.step, stepExtras);
  EXPECT_EQ(wizard::Update(w, key("ctrl+c")).kind, term::Cmd::Kind::Interrupt);
}

TEST(WizardTest, ReviewConfirmsOnlyOnceItCouldBeRead) {
  auto rec = std::make_shared<recorded>();
  // An arm time of an hour keeps the review from confirming during the test, by enter or by a
  // click on the apply target.
  wizard::Wizard w = makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa",
                                 .initial = {{"codex", true}},
                                 .arm = std::chrono::hours(1)},
                                defaultTools(), rec);
  press(w, {"enter", "enter"});
  drain(w, wizard::checkKeys(w));
  ASSERT_EQ(w.step, stepReview);
  press(w, {"enter", "enter"});
  term::Frame f = wizard::draw(w);
  for (const auto& h : f.hits)
    if (h.action == wizard::hitApply)
      wizard::Update(w,
                     term::MouseMsg{h.x, h.y, term::MouseButton::Left, term::MouseAction::Press});
  EXPECT_EQ(w.step, stepReview);
  EXPECT_TRUE(rec->applied.empty());
  // Moving and going back still act.
  press(w, {"left", "enter"});
  EXPECT_EQ(w.step, stepKeys);
}

TEST(WizardTest, StaleReviewAnswersAreDropped) {
  wizard::Wizard w =
      makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"codex", true}}});
  bool sawCancel = false;
  // The check only records whether its context was canceled by the time it ran.
  w.opts.check = [&sawCancel](const base::Context& ctx, const std::string&) -> base::Status {
    sawCancel = base::Canceled(ctx);
    return {};
  };
  press(w, {"enter", "enter"});
  // The check's command is held here and not run, so its answer arrives late.
  term::Cmd started = wizard::checkKeys(w);  // started, its answer never delivered
  ASSERT_TRUE(w.working);
  int first = w.request;
  // Going back cancels the pending check: when its work runs afterwards it sees a canceled
  // context, and working is already off.
  press(w, {"esc"});
  for (const term::Cmd& c : started.cmds)
    if (c.kind == term::Cmd::Kind::Run) c.work();
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(w.working);
  // Enter on Extras returns to the key step without starting a new check.
  press(w, {"enter"});  // back in the key step, no new check yet
  ASSERT_EQ(w.step, stepKeys);
  // An answer carrying the first request's number is dropped, so the step stays on Keys.
  wizard::ReviewReady late;
  late.id = first;
  wizard::Update(w, late);
  EXPECT_EQ(w.step, stepKeys);

  // A new check raises the request number; the older number is still dropped and only the current
  // one moves on to Review.
  wizard::checkKeys(w);
  late.id = first;
  wizard::Update(w, late);
  EXPECT_EQ(w.step, stepKeys) << "an older request number";
  late.id = w.request;
  wizard::Update(w, late);
  EXPECT_EQ(w.step, stepReview);
}

TEST(WizardTest, RefusedKeyStaysWithMessageAndFocus) {
  wizard::Wizard w =
      makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"codex", true}}});
  press(w, {"enter", "enter"});
  wizard::checkKeys(w);
  wizard::ReviewReady refused;
  refused.id = w.request;
  refused.focus = setup::fieldWebKey;
  refused.err = base::New("This key was not accepted, check that it is active on the Keys page.");
  // With different keys the refusal names which key was refused, turning "This key" into "The web
  // key".
  w.same = false;
  wizard::Update(w, refused);
  EXPECT_EQ(w.step, stepKeys);
  EXPECT_FALSE(w.working);
  EXPECT_EQ(w.message, "The web key was not accepted, check that it is active on the Keys page.");
  EXPECT_EQ(w.focus, wizard::fieldWebKey);
  // The refused field gets both the wizard's focus and the input's own focus flag.
  EXPECT_TRUE(w.inputs[1].focused);
}

TEST(WizardTest, ReviewBackReturnsToContinue) {
  wizard::Wizard w =
      makeWizard({.key = "sk-hrwd-aaaaaaaaaaaaaaaaaaaa", .initial = {{"codex", true}}});
  press(w, {"enter", "enter"});
  drain(w, wizard::checkKeys(w));
  ASSERT_EQ(w.step, stepReview);
  // Going back from Review lands on the Continue field and keeps the plan that was made.
  press(w, {"backspace"});
  EXPECT_EQ(w.step, stepKeys);
  EXPECT_EQ(w.focus, wizard::fieldContinue);
  EXPECT_EQ(w.plans.size(), 1u);
}

TEST(WizardTest, StepNamesFollowTheMode) {
  wizard::Wizard w = makeWizard({.remove = true});
  // Removing has three steps, with the apply step third at index 2; installing has five, with
  // Review at index 3.
  EXPECT_EQ(wizard::steps(w), (std::vector<std::string>{"Tools", "Review", "Remove"}));
  w.step = stepApply;
  EXPECT_EQ(wizard::stepIndex(w), 2);
  wizard::Wizard i = makeWizard();
  EXPECT_EQ(wizard::steps(i).size(), 5u);
  i.step = stepReview;
  EXPECT_EQ(wizard::stepIndex(i), 3);
}

}  // namespace
