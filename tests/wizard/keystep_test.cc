// The API key step: focus order, keys, local checks, and the dialog.
#include "wizard/keystep.h"

#include <gtest/gtest.h>

#include "base/context.h"
#include "setup/mask.h"
#include "term/width.h"
#include "wizard/view.h"
#include "wizard_fixture.h"

namespace {

using namespace wizardtest;
using wizard::fieldCancel;
using wizard::fieldContinue;
using wizard::fieldModelsKey;
using wizard::fieldSame;
using wizard::fieldWebKey;

// A key long enough to pass the local shape check. The tests only type it, compare it with input
// values, search for its mask, or check that it never appears in clear on screen.
const std::string kGood = "sk-hrwd-0123456789abcdefghij";

// A wizard in the key step for the given tools, with the real key helpers.
wizard::Wizard atKeys(std::map<std::string, bool> initial, std::string key = "",
                      std::string webKey = "") {
  wizard::WizardOpts opts;
  opts.key = key;
  opts.webKey = webKey;
  opts.initial = std::move(initial);
  wizard::Wizard w = makeWizard(opts);
  // Two enters pass the tools and extras steps. EXPECT_EQ is used rather than ASSERT_EQ because
  // gtest's ASSERT macros cannot be used in a function that returns a value. A wrong step is
  // recorded as a failure, and the wizard is still returned.
  press(w, {"enter", "enter"});
  EXPECT_EQ(w.step, wizard::stepKeys);
  return w;
}

// Joins every drawn row, with escapes stripped and a newline after each, so a single find can
// search the whole screen.
std::string dialog(const wizard::Wizard& w) {
  std::string all;
  for (const auto& l : wizard::draw(w).lines) all += term::StripEscapes(l) + "\n";
  return all;
}

// The focus list is built from the keys the chosen tools need. A web-only tool has no models field
// and no same-key box. With same on, the web field is dropped because the models key serves both.
TEST(KeyStepTest, FocusOrderFollowsTheKeysNeeded) {
  static const struct {
    const char* name;
    std::map<std::string, bool> initial;
    bool same;
    std::vector<wizard::Field> fields;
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
    wizard::Wizard w = atKeys(c.initial);
    // focusFields reads the current state, so setting same after reaching the step changes the
    // result without any key press or redraw.
    w.same = c.same;
    EXPECT_EQ(wizard::focusFields(w), c.fields) << c.name;
  }
}

TEST(KeyStepTest, TabWalksTheDialogAndWraps) {
  wizard::Wizard w = atKeys({{"codex", true}});
  ASSERT_EQ(w.focus, fieldModelsKey);
  EXPECT_TRUE(w.inputs[0].focused);
  std::vector<wizard::Field> seen;
  // Traced from the four-field order: ModelsKey, then Same, Cancel, Continue, a wrap back to
  // ModelsKey, and shift+tab wrapping backwards to Continue.
  for (const char* k : {"tab", "tab", "tab", "tab", "shift+tab"}) {
    press(w, {k});
    seen.push_back(w.focus);
  }
  EXPECT_EQ(seen, (std::vector<wizard::Field>{fieldSame, fieldCancel, fieldContinue, fieldModelsKey,
                                              fieldContinue}));
  // The input's own focused flag follows the wizard's focus, so it clears once the models field is
  // left.
  EXPECT_FALSE(w.inputs[0].focused);
  // Turning same off puts the web field after the models key.
  press(w, {"up", "up", " ", "shift+tab"});
  EXPECT_FALSE(w.same);
  EXPECT_EQ(w.focus, fieldWebKey);
}

TEST(KeyStepTest, EnterInTheModelsField) {
  wizard::Wizard good = atKeys({{"codex", true}}, kGood);
  press(good, {"enter"});
  // A valid key makes enter skip the same-key box and go straight to Continue.
  EXPECT_EQ(good.focus, fieldContinue);
  // A key that cannot be right is named at once, as Continue would, and the
  // field keeps the focus.
  wizard::Wizard bad = atKeys({{"codex", true}}, "sk-short");
  press(bad, {"enter"});
  EXPECT_EQ(bad.focus, fieldModelsKey);
  EXPECT_EQ(bad.message, "This key looks incomplete, paste the full key from the Keys page.");
  // A second enter on the bad key keeps focus and does not reach the same-key box, which stays on.
  press(bad, {"enter"});
  EXPECT_EQ(bad.focus, fieldModelsKey);
  EXPECT_TRUE(bad.same);
}

TEST(KeyStepTest, PastesThatWouldHideSomethingAreRefused) {
  static const struct {
    const char* name;
    std::string text;
    bool paste;
    const char* message;
  } cases[] = {
      {"zero-width space", "sk-hrwd-abc\u200bdefghijklmnopq", true,
       "The key contains an invisible character; copy it again from the Keys page."},
      {"byte order mark typed", "\ufeffsk-hrwd-abcdefghijklmnopq", false,
       "The key contains an invisible character; copy it again from the Keys page."},
      {"two lines", std::string(kGood) + "\n" + kGood, true,
       "Paste one key: the pasted text holds more than one line."},
      {"two lines, Windows", std::string(kGood) + "\r\n" + kGood + "\r\n", true,
       "Paste one key: the pasted text holds more than one line."},
  };
  // Each case starts from a fresh wizard. The last KeyMsg field marks the text as pasted. The byte
  // order mark case is typed rather than pasted and is refused all the same.
  for (const auto& c : cases) {
    wizard::Wizard w = atKeys({{"codex", true}});
    wizard::Update(w, term::KeyMsg{term::KeyType::Runes, c.text, false, c.paste});
    EXPECT_EQ(term::InputValue(w.inputs[0]), "") << c.name;
    EXPECT_EQ(w.message, c.message) << c.name;
    EXPECT_EQ(w.focus, fieldModelsKey) << c.name;
  }
  // One line with its line break pasted along is a key.
  wizard::Wizard w = atKeys({{"codex", true}});
  // One trailing line break does not count as a second line, so this paste is accepted and fills
  // the key.
  wizard::Update(w, term::KeyMsg{term::KeyType::Runes, std::string(kGood) + "\n", false, true});
  EXPECT_EQ(w.message, "");
  EXPECT_TRUE(wizard::keysFilled(w));
}

TEST(KeyStepTest, ArrowsHomeAndEndLeaveAnInputAlone) {
  wizard::Wizard w = atKeys({{"codex", true}}, "sk-abc");
  // Inside an input the arrows, home and end move the text cursor rather than the focus. After end
  // the cursor sits at the end, so x appends: "sk-abc" becomes "sk-abcx", and two backspaces leave
  // "sk-ab".
  press(w, {"left", "right", "home", "end", "x"});
  EXPECT_EQ(term::InputValue(w.inputs[0]), "sk-abcx");
  EXPECT_EQ(w.focus, fieldModelsKey);
  press(w, {"backspace", "backspace"});
  EXPECT_EQ(term::InputValue(w.inputs[0]), "sk-ab");
  w.focus = fieldCancel;
  // Once focus is on a button, right moves between the buttons instead.
  press(w, {"right"});
  EXPECT_EQ(w.focus, fieldContinue);
}

TEST(KeyStepTest, MalformedKeyIsRefusedLocally) {
  wizard::Wizard w = atKeys({{"codex", true}}, "sk-short");
  w.same = false;
  term::SetInputValue(w.inputs[1], kGood);
  w.focus = fieldContinue;
  press(w, {"enter"});
  EXPECT_FALSE(w.working);
  // request stays 0, showing that no online check was started for a key that fails the local
  // check.
  EXPECT_EQ(w.request, 0);
  EXPECT_EQ(w.message, "This key looks incomplete, paste the full key from the Keys page.");
  EXPECT_EQ(w.focus, fieldModelsKey);
  EXPECT_NE(dialog(w).find("This key looks incomplete"), std::string::npos);
  // Any edit clears the message and ends the animation.
  w.keyAnim = 3;
  press(w, {"x"});
  EXPECT_EQ(w.message, "");
  // 10 is the value the tests treat as the animation's end. DialogFieldsAndMirror sets it too
  // before reading the drawn field.
  EXPECT_EQ(w.keyAnim, 10);
}

TEST(KeyStepTest, EscWhileCheckingReturnsAtOnce) {
  int checks = 0, cancelled = 0;
  wizard::Wizard w = atKeys({{"codex", true}}, kGood);
  // The stub counts its calls and how many of them saw a cancelled context. It returns an empty
  // Status, which means success.
  w.opts.check = [&](const base::Context& ctx, const std::string&) -> base::Status {
    ++checks;
    if (base::Canceled(ctx)) ++cancelled;
    return {};
  };
  // The returned command is not run here. Its Run work is called by hand only after esc, so the
  // check is certain to start after the cancellation.
  term::Cmd started = wizard::checkKeys(w);
  EXPECT_TRUE(has(started, term::Cmd::Kind::Run));
  EXPECT_TRUE(w.working);
  EXPECT_NE(dialog(w).find("Checking keys"), std::string::npos);
  press(w, {"tab", "x"});  // ignored while checking
  EXPECT_EQ(term::InputValue(w.inputs[0]), kGood);
  press(w, {"esc"});
  // The check still running sees its context cancelled.
  for (const term::Cmd& c : started.cmds)
    if (c.kind == term::Cmd::Kind::Run) c.work();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(cancelled, 1);
  // Esc goes back to the extras step at once without waiting for the check, and the typed key is
  // kept.
  EXPECT_EQ(w.step, wizard::stepExtras);
  EXPECT_FALSE(w.working);
  EXPECT_EQ(term::InputValue(w.inputs[0]), kGood);
}

TEST(KeyStepTest, DialogFieldsAndMirror) {
  wizard::Wizard w = atKeys({{"codex", true}}, kGood);
  w.keyAnim = 10;
  std::string s = dialog(w);
  EXPECT_NE(s.find("API key for models"), std::string::npos);
  EXPECT_NE(s.find("API key for the Harrowind Web Engine (same key)"), std::string::npos);
  std::string mask = setup::maskKey(kGood);
  // "│ [" is the models field beside the dialog's border. The indented copy below it is the mirror
  // under the web label, shown while same is on.
  EXPECT_NE(s.find("│ [ " + mask + " "), std::string::npos) << s;
  EXPECT_NE(s.find("  [ " + mask + " "), std::string::npos) << "the mirror";
  EXPECT_NE(s.find("[x] Use the same key for both"), std::string::npos);
  EXPECT_NE(s.find(std::string("Get a key: ") + wizard::kKeysPage), std::string::npos);
  EXPECT_NE(s.find("tab or ↑↓ move   ←→ buttons"), std::string::npos);
  EXPECT_EQ(s.find(kGood), std::string::npos) << "the key is never shown in clear";

  // A web-only tool gets only the web field, so neither the models label nor the same-key box is
  // drawn.
  wizard::Wizard web = atKeys({{"cursor", true}});
  s = dialog(web);
  EXPECT_EQ(s.find("API key for models"), std::string::npos);
  EXPECT_EQ(s.find("Use the same key"), std::string::npos);
}

TEST(KeyStepTest, NarrowDialogAndLongKey) {
  wizard::Wizard w = atKeys({{"codex", true}});
  wizard::Update(w, term::WindowSizeMsg{40, 30});
  term::KeyMsg paste{term::KeyType::Runes, "sk-hrwd-" + std::string(200, 'z') + "TAIL", false,
                     true};
  wizard::Update(w, paste);
  // 212 is 8 bytes of prefix, 200 z's and the 4-byte TAIL. The paste is kept whole even though the
  // field cannot show it.
  ASSERT_EQ(term::InputValue(w.inputs[0]).size(), 212u);
  std::string s = dialog(w);
  // At this width the "Get a key: " label is dropped but the address itself still shows.
  EXPECT_EQ(s.find("Get a key: "), std::string::npos);
  EXPECT_NE(s.find(wizard::kKeysPage), std::string::npos);
  // Every hint is whole, the last ones on a second row.
  EXPECT_NE(s.find("tab or ↑↓ move   ←→ buttons"), std::string::npos) << s;
  EXPECT_NE(s.find("enter select   esc cancel"), std::string::npos) << s;
  // The labels wrap instead of losing their end.
  EXPECT_NE(s.find("Engine (same key)"), std::string::npos) << s;
  EXPECT_NE(s.find("Use the same key for both"), std::string::npos) << s;
  // 38-column dialog, 32 content cells: the field shows "…" and the key's end.
  std::string field = term::StripEscapes(wizard::maskedInput(w, 0, 32, false));
  EXPECT_EQ(term::Width(field), 32);
  EXPECT_NE(field.find("…"), std::string::npos);
  EXPECT_NE(field.find("TAIL"), std::string::npos);
}

TEST(KeyStepTest, ClicksOnTheDialog) {
  wizard::Wizard w = atKeys({{"codex", true}}, kGood);
  term::Frame f = wizard::draw(w);
  auto find = [&](int index) {
    for (const auto& h : f.hits)
      if (h.action == wizard::hitField && h.index == index) return h;
    ADD_FAILURE() << "no hit for field " << index;
    return term::Hitbox{};
  };
  // With same on there is no web input, so there are four hitboxes: models input, same-key row,
  // Cancel and Continue.
  ASSERT_EQ(f.hits.size(), 4u) << "models input, same-key row, Cancel, Continue";
  auto click = [&](const term::Hitbox& h) {
    return wizard::Update(
        w, term::MouseMsg{h.x, h.y, term::MouseButton::Left, term::MouseAction::Press});
  };
  // Clicking the same-key row both toggles it off and moves the focus there.
  click(find(fieldSame));
  EXPECT_FALSE(w.same);
  EXPECT_EQ(w.focus, fieldSame);
  // The hitboxes are read from a frame, so the frame is redrawn after each change that adds fields
  // or starts the check.
  f = wizard::draw(w);
  click(find(fieldWebKey));
  EXPECT_EQ(w.focus, fieldWebKey);
  EXPECT_TRUE(w.inputs[1].focused);
  term::SetInputValue(w.inputs[1], kGood);
  // Both keys are filled, so a click on Continue starts the online check and returns a command
  // holding Run work.
  term::Cmd started = click(find(fieldContinue));
  EXPECT_TRUE(w.working);
  EXPECT_TRUE(has(started, term::Cmd::Kind::Run));
  f = wizard::draw(w);
  click(find(fieldSame));  // ignored while checking
  EXPECT_FALSE(w.same);
  // Only Cancel answers while checking; it ends the work and goes back to the extras step, as esc
  // does.
  click(find(fieldCancel));  // acts while checking
  EXPECT_FALSE(w.working);
  EXPECT_EQ(w.step, wizard::stepExtras);
}

}  // namespace
