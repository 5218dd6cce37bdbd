// The API key step: focus order, keys, local checks, and the dialog.
#include "ui/keystep.h"

#include <gtest/gtest.h>

#include "cli/batch.h"
#include "cli/mask.h"
#include "ui/view.h"
#include "ui/width.h"
#include "wizard_fixture.h"

namespace {

using namespace uitest;
using ui::fieldCancel;
using ui::fieldContinue;
using ui::fieldModelsKey;
using ui::fieldSame;
using ui::fieldWebKey;

// validateKey accepts this key. The other tests use "sk-short" as a key it refuses.
const std::string kGood = "sk-hrwd-0123456789abcdefghij";

// A wizard in the key step for the given tools, with the real key helpers.
ui::wizard atKeys(std::map<std::string, bool> initial, std::string key = "",
                  std::string webKey = "") {
  ui::wizardOpts opts;
  opts.key = key;
  opts.webKey = webKey;
  opts.initial = std::move(initial);
  // This adapts cli::validateKey to the optional-error form the pipeline expects: nullopt on
  // success, otherwise the error.
  opts.pipe.validateKey = [](const std::string& k) -> std::optional<base::Error> {
    auto s = cli::validateKey(k);
    if (s) return std::nullopt;
    return s.error();
  };
  opts.pipe.maskFrame = [](const std::string& k, int frame) { return cli::maskFrame(k, frame); };
  ui::wizard w = makeWizard(opts);
  // With a tool already chosen, the first Enter moves from tools to extras and the second from
  // extras to keys.
  press(w, {"enter", "enter"});
  EXPECT_EQ(w.step, ui::stepKeys);
  return w;
}

// Rows are joined with escapes stripped so that text searches ignore styling.
std::string dialog(const ui::wizard& w) {
  std::string all;
  for (const auto& l : ui::draw(w).lines) all += ui::StripEscapes(l) + "\n";
  return all;
}

// Codex needs a models key, and Cursor needs only the web key. When same is on, the web field
// drops out because the models key is reused. In these cases Cancel and Continue come last.
TEST(KeyStepTest, FocusOrderFollowsTheKeysNeeded) {
  static const struct {
    const char* name;
    std::map<std::string, bool> initial;
    bool same;
    std::vector<ui::field> fields;
  } cases[] = {
      {"only web-only tools", {{"cursor", true}}, true, {fieldWebKey, fieldCancel, fieldContinue}},
      {"both keys, same on",
       {{"codex", true}},
       true,
       {fieldModelsKey, fieldSame, fieldCancel, fieldContinue}},
      {"both keys, same off",
       {{"codex", true}},
       false,
       {fieldModelsKey, fieldWebKey, fieldSame, fieldCancel, fieldContinue}},
  };
  for (const auto& c : cases) {
    ui::wizard w = atKeys(c.initial);
    // same is changed after construction; focusFields reads the wizard's current state.
    w.same = c.same;
    EXPECT_EQ(ui::focusFields(w), c.fields) << c.name;
  }
}

// Tab follows the focusFields order and wraps from Continue back to the models key. Shift+Tab from
// the models key wraps to Continue. The input loses its focused flag once focus leaves it.
TEST(KeyStepTest, TabWalksTheDialogAndWraps) {
  ui::wizard w = atKeys({{"codex", true}});
  ASSERT_EQ(w.focus, fieldModelsKey);
  EXPECT_TRUE(w.inputs[0].focused);
  std::vector<ui::field> seen;
  for (const char* k : {"tab", "tab", "tab", "tab", "shift+tab"}) {
    press(w, {k});
    seen.push_back(w.focus);
  }
  EXPECT_EQ(seen, (std::vector<ui::field>{fieldSame, fieldCancel, fieldContinue, fieldModelsKey,
                                          fieldContinue}));
  EXPECT_FALSE(w.inputs[0].focused);
  // Turning same off puts the web field after the models key.
  press(w, {"up", "up", " ", "shift+tab"});
  EXPECT_FALSE(w.same);
  EXPECT_EQ(w.focus, fieldWebKey);
}

// With a key that validateKey accepts, Enter jumps straight to Continue. With a refused key it
// moves only to the next field, the same-key row.
TEST(KeyStepTest, EnterInTheModelsField) {
  ui::wizard good = atKeys({{"codex", true}}, kGood);
  press(good, {"enter"});
  EXPECT_EQ(good.focus, fieldContinue);
  ui::wizard bad = atKeys({{"codex", true}}, "sk-short");
  press(bad, {"enter"});
  EXPECT_EQ(bad.focus, fieldSame);
}

// While the input has focus, arrows, Home and End move its cursor instead of the focus. End leaves
// the cursor at the end, so "x" is appended. On a button, right moves between buttons.
TEST(KeyStepTest, ArrowsHomeAndEndLeaveAnInputAlone) {
  ui::wizard w = atKeys({{"codex", true}}, "sk-abc");
  press(w, {"left", "right", "home", "end", "x"});
  EXPECT_EQ(ui::InputValue(w.inputs[0]), "sk-abcx");
  EXPECT_EQ(w.focus, fieldModelsKey);
  press(w, {"backspace", "backspace"});
  EXPECT_EQ(ui::InputValue(w.inputs[0]), "sk-ab");
  w.focus = fieldCancel;
  press(w, {"right"});
  EXPECT_EQ(w.focus, fieldContinue);
}

// The web key is valid, so only the models key fails. The check stops before any request: the
// counter stays 0, nothing is marked working, and focus returns to the failing field.
TEST(KeyStepTest, MalformedKeyIsRefusedLocally) {
  ui::wizard w = atKeys({{"codex", true}}, "sk-short");
  w.same = false;
  ui::SetInputValue(w.inputs[1], kGood);
  w.focus = fieldContinue;
  press(w, {"enter"});
  EXPECT_FALSE(w.working);
  EXPECT_EQ(w.request, 0);
  EXPECT_EQ(w.message, "This key looks incomplete, paste the full key from the Keys page.");
  EXPECT_EQ(w.focus, fieldModelsKey);
  EXPECT_NE(dialog(w).find("This key looks incomplete"), std::string::npos);
  // Any edit clears the message and ends the animation.
  w.keyAnim = 3;
  press(w, {"x"});
  EXPECT_EQ(w.message, "");
  EXPECT_EQ(w.keyAnim, 10);
}

TEST(KeyStepTest, EscWhileCheckingReturnsAtOnce) {
  int cancels = 0;
  ui::wizard w = atKeys({{"codex", true}}, kGood);
  // The review hook is replaced after construction. The job's run is never executed here because
  // the Run command is not drained; only cancel is counted.
  w.opts.pipe.review = [&cancels](std::vector<ui::tool>, targets::Config) {
    ui::reviewJob job;
    job.run = [] { return ui::reviewReady{}; };
    job.cancel = [&cancels] { ++cancels; };
    return job;
  };
  ui::Cmd started = ui::checkKeys(w);
  EXPECT_TRUE(has(started, ui::Cmd::Kind::Run));
  EXPECT_TRUE(w.working);
  EXPECT_NE(dialog(w).find("Checking keys"), std::string::npos);
  // While working, Tab and typing are ignored, so the focus and the value stay as they were.
  press(w, {"tab", "x"});  // ignored while checking
  EXPECT_EQ(ui::InputValue(w.inputs[0]), kGood);
  // Esc calls the job's cancel once and goes back to extras, as Esc does in this step when nothing
  // is running.
  press(w, {"esc"});
  EXPECT_EQ(cancels, 1);
  EXPECT_EQ(w.step, ui::stepExtras);
  EXPECT_FALSE(w.working);
  EXPECT_EQ(ui::InputValue(w.inputs[0]), kGood);
}

TEST(KeyStepTest, DialogFieldsAndMirror) {
  ui::wizard w = atKeys({{"codex", true}}, kGood);
  // At 10 the animation has finished, so the fields show the full mask from maskKey.
  w.keyAnim = 10;
  std::string s = dialog(w);
  EXPECT_NE(s.find("API key for models"), std::string::npos);
  EXPECT_NE(s.find("API key for the Harrowind Web Engine (same key)"), std::string::npos);
  std::string mask = cli::maskKey(kGood);
  // The masked key appears twice: inside the bordered field, and indented on the mirror line that
  // stands for the web key while same is on.
  EXPECT_NE(s.find("│ [ " + mask + " "), std::string::npos) << s;
  EXPECT_NE(s.find("  [ " + mask + " "), std::string::npos) << "the mirror";
  EXPECT_NE(s.find("[x] Use the same key for both"), std::string::npos);
  EXPECT_NE(s.find(std::string("Get a key: ") + ui::kKeysPage), std::string::npos);
  EXPECT_NE(s.find("tab or ↑↓ move   ←→ buttons"), std::string::npos);
  EXPECT_EQ(s.find(kGood), std::string::npos) << "the key is never shown in clear";

  // A web-only tool gets neither the models field nor the same-key row.
  ui::wizard web = atKeys({{"cursor", true}});
  s = dialog(web);
  EXPECT_EQ(s.find("API key for models"), std::string::npos);
  EXPECT_EQ(s.find("Use the same key"), std::string::npos);
}

// At 40 columns the hint line gets shorter and the "Get a key:" label is dropped, but the keys
// page still appears. The pasted key is 8 + 200 + 4 = 212 characters and is kept whole.
TEST(KeyStepTest, NarrowDialogAndLongKey) {
  ui::wizard w = atKeys({{"codex", true}});
  ui::Update(w, ui::WindowSizeMsg{40, 30});
  ui::KeyMsg paste{ui::KeyType::Runes, "sk-hrwd-" + std::string(200, 'z') + "TAIL", false, true};
  ui::Update(w, paste);
  ASSERT_EQ(ui::InputValue(w.inputs[0]).size(), 212u);
  std::string s = dialog(w);
  EXPECT_EQ(s.find("Get a key: "), std::string::npos);
  EXPECT_NE(s.find(ui::kKeysPage), std::string::npos);
  EXPECT_NE(s.find("tab move   enter select"), std::string::npos);
  // 38-column dialog, 32 content cells: the field shows "…" and the key's end.
  std::string field = ui::StripEscapes(ui::maskedInput(w, 0, 32, false));
  EXPECT_EQ(ui::Width(field), 32);
  EXPECT_NE(field.find("…"), std::string::npos);
  EXPECT_NE(field.find("TAIL"), std::string::npos);
}

TEST(KeyStepTest, ClicksOnTheDialog) {
  ui::wizard w = atKeys({{"codex", true}}, kGood);
  ui::frame f = ui::draw(w);
  // This returns the hitbox for a field index. On a miss, ADD_FAILURE records the failure and the
  // test continues with an empty hitbox.
  auto find = [&](int index) {
    for (const auto& h : f.hits)
      if (h.action == ui::hitField && h.index == index) return h;
    ADD_FAILURE() << "no hit for field " << index;
    return ui::hitbox{};
  };
  // With same on there are four hitboxes. The web field has none until same is turned off.
  ASSERT_EQ(f.hits.size(), 4u) << "models input, same-key row, Cancel, Continue";
  auto click = [&](const ui::hitbox& h) {
    return ui::Update(w, ui::MouseMsg{h.x, h.y, ui::MouseButton::Left, ui::MouseAction::Press});
  };
  click(find(fieldSame));
  EXPECT_FALSE(w.same);
  EXPECT_EQ(w.focus, fieldSame);
  // The frame is redrawn because turning same off adds the web field and shifts the hitboxes below
  // it.
  f = ui::draw(w);
  click(find(fieldWebKey));
  EXPECT_EQ(w.focus, fieldWebKey);
  EXPECT_TRUE(w.inputs[1].focused);
  ui::SetInputValue(w.inputs[1], kGood);
  // Both keys are valid, so clicking Continue starts the check instead of refusing locally.
  ui::Cmd started = click(find(fieldContinue));
  EXPECT_TRUE(w.working);
  EXPECT_TRUE(has(started, ui::Cmd::Kind::Run));
  f = ui::draw(w);
  click(find(fieldSame));  // ignored while checking
  EXPECT_FALSE(w.same);
  // Cancel is the one click that still works during the check: it stops the work and goes back to
  // extras.
  click(find(fieldCancel));  // acts while checking
  EXPECT_FALSE(w.working);
  EXPECT_EQ(w.step, ui::stepExtras);
}

}  // namespace
