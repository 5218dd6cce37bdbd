// The wizard's state and step flow: creation, the message dispatcher, moving
// between steps, applying tool after tool and the final verdict.
#include "wizard/wizard.h"

#include <algorithm>
#include <chrono>

#include "platform/lock.h"
#include "setup/config.h"
#include "setup/keys.h"
#include "setup/lock.h"
#include "setup/mask.h"
#include "setup/state.h"
#include "wizard/extras.h"
#include "wizard/grid.h"
#include "wizard/keystep.h"
#include "wizard/results.h"
#include "wizard/review.h"
#include "wizard/view.h"

namespace wizard {

// Each option pairs the row's title and explanation with the Config flag it sets. advance() later
// clears autoUpdate when no tool has Models on and addServices when no tool has Web MCP on, so an
// option only takes effect where its text says it applies.
const std::array<ExtraOption, kExtraCount> extraOptions = {{
    {"Keep model lists up to date",
     "New Harrowind models show up in your tools without running setup again. Applies to "
     "tools with Models on.",
     &targets::Config::autoUpdate},
    {"Add the Harrowind MCP",
     "Lets your tools check the balance, list models, and create images, video, and speech. "
     "Applies to tools with Web MCP on.",
     &targets::Config::addServices},
}};

Wizard newWizard(std::vector<Selection> tools, WizardOpts opts) {
  Wizard w;
  // An empty web key, or one equal to the models key, counts as sharing the models key.
  w.same = opts.webKey.empty() || opts.webKey == opts.key;

  w.choices = setup::newConfig(opts.base);

  w.models.assign(tools.size(), false);
  w.web.assign(tools.size(), false);
  for (size_t i = 0; i < tools.size(); ++i) {
    const Selection& t = tools[i];
    auto it = opts.initial.find(t.row.id);
    // A tool starts chosen when opts.initial maps its id to true, or when preselect is on and the
    // tool was found.
    bool pre = (it != opts.initial.end() && it->second) || (opts.preselect && t.found);
    if (!pre) continue;
    // When removing, a chosen tool gets Models on and Web MCP off. When installing, it gets Web
    // MCP on, and Models only if its kind is KindModels.
    w.models[i] = opts.remove || t.row.kind == targets::KindModels;
    w.web[i] = !opts.remove;
  }

  // The cursor starts on the first chosen tool, or else the first found one,
  // and the list scrolls only as far as needed to show it.
  int start = -1;
  // Example: no tool chosen and the first found tool at index 3 gives a start of 3. With nothing
  // chosen or found, start stays -1 and max() puts the cursor on row 0.
  for (size_t i = 0; i < tools.size() && start < 0; ++i)
    if (w.models[i] || w.web[i]) start = static_cast<int>(i);
  for (size_t i = 0; i < tools.size() && start < 0; ++i)
    if (tools[i].found) start = static_cast<int>(i);
  w.toolCursor = std::max(start, 0);

  // Both key inputs take up to 512 characters with echo hidden. The placeholder and prompt are
  // cleared so that only the value is drawn.
  for (auto& in : w.inputs) {
    in = NewTextInput(512, EchoMode::Password);
    in.placeholder.clear();
    in.prompt.clear();
  }
  // inputs[0] holds the models key and inputs[1] the web key; advance() relies on this order when
  // it copies one into the other.
  SetInputValue(w.inputs[0], opts.key);
  SetInputValue(w.inputs[1], opts.webKey);

  w.spinner = NewSpinner({"|", "/", "-", "\\"}, std::chrono::milliseconds(100));
  w.spinner.style = theme().accent;

  // The loops above read `tools` and `opts`, so both are moved only now. keepToolVisible needs
  // w.tools to be filled first.
  w.tools = std::move(tools);
  w.opts = std::move(opts);
  keepToolVisible(w);
  return w;
}

Cmd Init(Wizard&) { return Cmd{}; }

namespace {

// Returns true iff installing may still be left: nothing has been written.
bool leavable(const Wizard& w) { return w.step != stepApply || w.complete || w.waitingLock; }

// The order of the checks matters. Ctrl+C and Ctrl+L act even while a step is settling; the
// settle, resize-notice and key-list checks then swallow keys before they reach the step's own
// handler.
Cmd onKey(Wizard& w, const KeyMsg& key) {
  // While tools are being written, Ctrl+C is ignored. A pasted ^C never interrupts.
  if (key.type == KeyType::CtrlC && !key.paste) {
    if (!leavable(w)) return Cmd{};
    abortCheck(w);
    return Interrupt();
  }
  if (key.type == KeyType::Ctrl && key.text == "l" && !key.alt) return Repaint();
  if (settling(w)) return Cmd{};
  if (tooSmall(w)) {
    // Only the notice is on screen: the keys it names quit, nothing else acts.
    bool quitKey = !key.paste && (key.type == KeyType::Esc || key.Name() == "q");
    // Outside the apply step a quit key cancels any running check and quits. Inside it, the key
    // quits only once the run is complete, so it does nothing while the lock is awaited.
    if (quitKey && w.step != stepApply) {
      abortCheck(w);
      return Quit();
    }
    if (quitKey && w.complete) return Quit();
    return Cmd{};
  }
  if (w.help && w.step != stepKeys) {
    // The key list covers the screen: a key only closes it.
    w.help = false;
    return Cmd{};
  }
  if (w.step == stepKeys) return keyInput(w, key);
  // Pastes only matter in the key dialog, which got them above.
  if (key.paste) return Cmd{};
  return keyNav(w, key.Name());
}

// Keeps the row of the tool being installed on screen.
void keepWorkVisible(Wizard& w) {
  // resultRows reports in `row` the line of the tool being installed, or -1 when there is none. In
  // that case the scroll position is only clamped.
  int row = -1;
  std::vector<std::string> rows = resultRows(w, &row);
  int cap = detailCapacity(w);
  if (row < 0) {
    w.detailTop = clamp(w.detailTop, 0, static_cast<int>(rows.size()) - cap);
    return;
  }
  if (row < w.detailTop) w.detailTop = row;
  // Example: cap 5, row 12, detailTop 3 gives detailTop 8, so the row is the last one visible.
  // With 3 rows and cap 5, the clamp has hi -2 below lo 0 and yields 0.
  if (row >= w.detailTop + cap) w.detailTop = row - cap + 1;
  w.detailTop = clamp(w.detailTop, 0, static_cast<int>(rows.size()) - cap);
}

Cmd onReview(Wizard& w, const ReviewReady& r) {
  // A reply from an older request, or one arriving after the user left the dialog or cancelled, is
  // dropped by comparing its id with w.request.
  if (w.step != stepKeys || !w.working || r.id != w.request) return Cmd{};
  abortCheck(w);
  if (r.err) {
    // Name the refused key, since the dialog may hold two.
    w.message = r.err->Message();
    // The nine characters of "This key " are replaced by the name of the refused field.
    if (w.message.starts_with("This key "))
      w.message.replace(0, 9, r.focus == setup::fieldWebKey ? "The web key " : "The models key ");
    return setFocus(w, static_cast<Field>(r.focus));
  }
  w.config = r.config;
  w.plans = r.plans;
  w.warning = r.warning;
  w.step = stepReview;
  w.detailTop = 0;
  w.back = false;
  return Cmd{};
}

}  // namespace

namespace {

Cmd onLocked(Wizard& w, const LockedMsg& m) {
  // Replies only count while the apply step is still waiting for the lock.
  if (w.step != stepApply || w.complete || !w.waitingLock) return Cmd{};
  if (!m.err) {
    w.waitingLock = false;
    w.lockBusy = false;
    w.lock = m.lock;
    // The ApplyRun is shared with the commands nextApply() starts. Each AppliedMsg adds one
    // outcome, so results.size() is always the index of the next plan.
    w.applying = std::make_shared<setup::ApplyRun>(
        w.plans, w.config, w.opts.remove ? targets::Mode::Remove : targets::Mode::Install);
    return nextApply(w);
  }
  bool busy = base::Is(*m.err, platform::ErrLocked);
  // A lock held elsewhere is retried every 200 ms until setupLockWait() has passed since
  // lockSince. lockBusy and lockHolder let the screen say who holds it.
  if (busy && std::chrono::steady_clock::now() - w.lockSince < setup::setupLockWait()) {
    w.lockBusy = true;
    w.lockHolder = m.holder;
    return After(std::chrono::milliseconds(200), LockRetryMsg{});
  }
  // Nothing was written: the reason ends the install.
  w.waitingLock = false;
  // Any other error, or a busy lock past the wait, ends the run with runErr as its verdict.
  w.runErr = m.err;
  w.working = false;
  w.complete = true;
  w.detailTop = 0;
  return Cmd{};
}

Cmd dispatch(Wizard& w, const Msg& msg) {
  // Each applied tool adds its outcome and scrolls to the current work before the next tool or the
  // final save starts.
  if (auto* m = AsMsg<AppliedMsg>(msg)) {
    w.results.push_back(m->outcome);
    keepWorkVisible(w);
    return nextApply(w);
  }
  if (auto* m = AsMsg<SpinnerTickMsg>(msg)) {
    if (!w.working) return Cmd{};
    // Returning no command once work stops ends the chain of spinner ticks.
    return SpinnerUpdate(w.spinner, *m);
  }
  if (auto* m = AsMsg<MouseMsg>(msg)) {
    if (m->action != MouseAction::Press) return Cmd{};
    // Nothing acts unseen while only the notice to resize or the key list is
    // shown, nor in the moment a step appears.
    if (tooSmall(w) || settling(w)) return Cmd{};
    if (w.help && w.step != stepKeys) {
      w.help = false;
      return Cmd{};
    }
    return mouse(w, *m);
  }
  if (auto* m = AsMsg<LockedMsg>(msg)) return onLocked(w, *m);
  if (AsMsg<LockRetryMsg>(msg)) {
    if (w.step != stepApply || w.complete || !w.waitingLock) return Cmd{};
    return takeLock();
  }
  if (auto* m = AsMsg<SavedMsg>(msg)) {
    w.applying.reset();
    w.lock.reset();
    w.runErr = m->err;
    w.working = false;
    w.complete = true;
    // The results open at their top, where the failed tools are listed.
    w.detailTop = 0;
    return Cmd{};
  }
  if (auto* m = AsMsg<WindowSizeMsg>(msg)) {
    // A zero or negative size keeps the previous value.
    if (m->width > 0) w.width = m->width;
    if (m->height > 0) w.height = m->height;
    keepToolVisible(w);
    if (w.step == stepApply && !w.complete)
      keepWorkVisible(w);
    else
      scrollDetails(w, 0);
    return Cmd{};
  }
  if (AsMsg<KeyFrameMsg>(msg)) {
    // The key dialog's animation advances a frame every 60 ms and stops after its tenth frame.
    if (w.step != stepKeys || w.keyAnim >= 10) return Cmd{};
    ++w.keyAnim;
    return w.keyAnim < 10 ? keyFrameTick() : Cmd{};
  }
  if (auto* m = AsMsg<ReviewReady>(msg)) return onReview(w, *m);
  if (auto* m = AsMsg<KeyMsg>(msg)) return onKey(w, *m);
  // Remaining messages, such as cursor blinks, go to the focused key input, but only while no
  // check is running.
  if (w.step == stepKeys && !w.working && (w.focus == fieldModelsKey || w.focus == fieldWebKey))
    return editInput(w, msg);
  return Cmd{};
}

}  // namespace

Cmd Update(Wizard& w, const Msg& msg) {
  ::wizard::Step before = w.step;
  bool wasComplete = w.complete;
  Cmd cmd = dispatch(w, msg);
  // The results are a screen of their own.
  if (w.step != before || w.complete != wasComplete) {
    auto now = std::chrono::steady_clock::now();
    w.stepSince = now;
    w.armedAt = now + w.opts.arm;
  }
  return cmd;
}

bool settling(const Wizard& w) {
  // The first screen was there before any key could be meant for another.
  if (w.stepSince == std::chrono::steady_clock::time_point{}) return false;
  return std::chrono::steady_clock::now() - w.stepSince < w.opts.settle;
}

bool armed(const Wizard& w) { return std::chrono::steady_clock::now() >= w.armedAt; }

Cmd keyNav(Wizard& w, const std::string& key) {
  switch (w.step) {
    case stepTools:
      return toolsKey(w, key);
    case stepExtras:
      return extrasKey(w, key);
    case stepReview:
      return reviewKey(w, key);
    case stepApply:
      return applyKey(w, key);
    case stepKeys:
      return Cmd{};
  }
  return Cmd{};
}

Cmd mouse(Wizard& w, const MouseMsg& m) {
  if (m.button == MouseButton::Left && m.action == MouseAction::Press) {
    if (w.step != stepKeys) w.message.clear();
    // A cell or an option acts and the walk goes on; any other region acts
    // and ends it.
    Frame f = draw(w);
    // A click can fall inside several boxes, since a row hit covers every box of its row. Cells,
    // options and rows therefore let the walk go on, while other regions return at once.
    for (const Hitbox& h : f.hits) {
      if (h.y != m.y || m.x < h.x || m.x >= h.x + h.width) continue;
      switch (h.action) {
        case hitCell:
          clickCell(w, h);
          continue;
        case hitOption:
          clickOption(w, h);
          continue;
        case hitNext:
          return advance(w);
        case hitRow:
          clickRow(w, h);
          continue;
        case hitBack:
        case hitApply:
          return clickReview(w, h);
        case hitExit:
          return Quit();
        case hitField:
          return clickField(w, h);
      }
    }
    return Cmd{};
  }
  if (m.action == MouseAction::Press &&
      (m.button == MouseButton::WheelUp || m.button == MouseButton::WheelDown)) {
    // One wheel notch moves three rows.
    int amount = m.button == MouseButton::WheelUp ? -3 : 3;
    switch (w.step) {
      case stepTools:
        toolsWheel(w, amount);
        break;
      case stepExtras:
        extrasWheel(w, amount);
        break;
      case stepReview:
      case stepApply:
        scrollDetails(w, amount);
        break;
      case stepKeys:
        break;
    }
  }
  return Cmd{};
}

bool isUp(const std::string& k) { return k == "up" || k == "k"; }
bool isDown(const std::string& k) { return k == "down" || k == "j"; }
bool isLeft(const std::string& k) { return k == "left" || k == "h"; }
bool isRight(const std::string& k) { return k == "right" || k == "l"; }

std::optional<base::Error> failed(const Wizard& w) {
  // A run error wins over per-tool failures, which are reported as one generic error.
  if (w.runErr) return w.runErr;
  for (const auto& r : w.results)
    if (r.err) return base::New("some tools could not be configured");
  return std::nullopt;
}

int failures(const Wizard& w) {
  return static_cast<int>(std::count_if(w.results.begin(), w.results.end(),
                                        [](const ToolOutcome& r) { return r.err; }));
}

std::string failedSummary(const Wizard& w) {
  // The total counts planned tools. Example: 2 failures among 5 plans gives "2 of 5 tools failed",
  // and 1 plan gives "… of 1 tool failed".
  size_t total = w.plans.size();
  return std::to_string(failures(w)) + " of " + std::to_string(total) +
         (total == 1 ? " tool failed" : " tools failed");
}

Chosen selection(const Wizard& w) {
  Chosen c;
  for (size_t i = 0; i < w.tools.size(); ++i) {
    if (!w.models[i] && !w.web[i]) continue;
    Selection t = w.tools[i];
    t.skipModels = !w.models[i];
    t.skipWeb = !w.web[i];
    // c.models is set only when a KindModels tool has Models on, even if other kinds have it on.
    if (w.models[i] && t.row.kind == targets::KindModels) c.models = true;
    c.tools.push_back(std::move(t));
  }
  return c;
}

bool hasExtras(const Wizard& w) { return !w.opts.remove && !selection(w).tools.empty(); }

void abortCheck(Wizard& w) {
  // The cancel function runs at most once and is cleared afterwards.
  if (!w.cancel) return;
  w.cancel();
  w.cancel = nullptr;
  w.working = false;
}

Cmd advance(Wizard& w) {
  Chosen sel = selection(w);
  // From any step other than Tools, the config is rebuilt from the choices and the selection
  // before the key dialog opens.
  if (w.step != stepTools) {
    w.config = w.choices;
    w.config.addModels = sel.models;
    w.config.addWeb = std::any_of(sel.tools.begin(), sel.tools.end(),
                                  [](const Selection& t) { return !t.skipWeb; });
    if (!w.config.addModels) w.config.autoUpdate = false;
    if (!w.config.addWeb) w.config.addServices = false;
    // When only Web MCP is wanted, the keys are shared and the web input is empty, the models key
    // is copied into the web input.
    if (w.config.addWeb && !w.config.addModels && w.same && InputValue(w.inputs[1]).empty() &&
        !InputValue(w.inputs[0]).empty())
      SetInputValue(w.inputs[1], InputValue(w.inputs[0]));
    w.step = stepKeys;
    w.message.clear();
    w.keyAnim = 0;
    // Focus goes to the first field the dialog shows, and the opening animation starts from frame
    // 0.
    return Batch({setFocus(w, focusFields(w).front()), keyFrameTick()});
  }
  if (!sel.tools.empty()) {
    w.message.clear();
    if (w.opts.remove) {
      w.plans.clear();
      // Read each tool's files now, as a removal would, so that Review shows
      // what changes and where there is nothing to remove.
      for (auto& t : sel.tools) w.plans.push_back(setup::planRemoval(t));
      w.step = stepReview;
      w.detailTop = 0;
      w.back = false;
    } else {
      w.step = stepExtras;
      w.optionCursor = 0;
    }
    return Cmd{};
  }
  // With no tools listed at all, no message is shown.
  if (!w.tools.empty())
    w.message = w.opts.remove ? "Select a tool to remove Harrowind from, then continue."
                              : "Turn on Models or Web MCP for at least one tool, then continue.";
  return Cmd{};
}

Cmd reviewBack(Wizard& w) {
  if (w.opts.remove) {
    w.step = stepTools;
    return Cmd{};
  }
  w.step = stepKeys;
  // Returning from Review to the keys dialog focuses its Continue button.
  return setFocus(w, fieldContinue);
}

Cmd takeLock() {
  return Run([]() -> Msg {
    LockedMsg m;
    auto held = setup::tryLockSetup();
    if (held) {
      m.lock = std::move(*held);
    } else {
      m.err = std::move(held.error());
      // The holder is looked up only when the lock is busy.
      if (base::Is(*m.err, platform::ErrLocked)) m.holder = setup::setupLockHolder();
    }
    return m;
  });
}

bool modelsMissing(const Wizard& w) {
  // True when installing with Models on, no model list in the config, and some KindModels tool
  // planned with Models on.
  if (w.opts.remove || !w.config.addModels || !w.config.models.empty()) return false;
  for (const auto& p : w.plans)
    if (!p.tool.skipModels && p.tool.row.kind == targets::KindModels) return true;
  return false;
}

bool anyChanged(const Wizard& w) {
  for (const auto& r : w.results)
    if (!r.result.changes.empty()) return true;
  return false;
}

// When an ApplyRun exists, its next() gives the next outcome; otherwise the plan at results.size()
// is applied alone. Once every plan has an outcome, the copied results are saved and a SavedMsg
// ends the run.
Cmd nextApply(const Wizard& w) {
  targets::Config cfg = w.config;
  const targets::Mode mode = w.opts.remove ? targets::Mode::Remove : targets::Mode::Install;
  if (w.results.size() < w.plans.size()) {
    if (std::shared_ptr<setup::ApplyRun> run = w.applying) {
      return Run([run]() -> Msg { return AppliedMsg{run->next()}; });
    }
    ToolPlan plan = w.plans[w.results.size()];
    return Run([plan, cfg, mode]() -> Msg { return AppliedMsg{setup::applyOne(plan, cfg, mode)}; });
  }
  std::vector<ToolOutcome> results = w.results;
  return Run([results, cfg, mode]() -> Msg {
    SavedMsg m;
    if (auto saved = setup::saveSetup(results, cfg, mode); !saved) m.err = saved.error();
    return m;
  });
}

Cmd keyFrameTick() { return After(std::chrono::milliseconds(60), KeyFrameMsg{}); }

std::vector<std::string> steps(const Wizard& w) {
  if (w.opts.remove) return {"Tools", "Review", "Remove"};
  return {"Tools", "Extras", "API keys", "Review", "Install"};
}

int stepIndex(const Wizard& w) {
  // While installing, the step value itself is the index, so its order must match the five labels
  // of steps(). Removal maps Review to 1, Apply to 2 and anything else to 0.
  if (!w.opts.remove) return w.step;
  switch (w.step) {
    case stepReview:
      return 1;
    case stepApply:
      return 2;
    default:
      return 0;
  }
}

std::string shown(const Wizard& w, const std::string& text) {
  // The text is shown only after passing through safeLine with the config's secrets.
  return setup::safeLine(text, setup::secretsOf(w.config));
}

}  // namespace wizard
