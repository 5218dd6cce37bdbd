// The interactive setup wizard: its state, the messages that reach it and the
// step flow (Tools, Extras, API keys, Review, Install; Tools, Review, Remove
// when removing). Update and View are pure functions of the model and the
// messages, so every screen can be driven without a terminal.
#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "setup/detect.h"
#include "setup/lock.h"
#include "setup/review.h"
#include "targets/target.h"
#include "term/msg.h"
#include "term/spinner.h"
#include "term/style.h"
#include "term/textinput.h"

namespace wizard {

// The wizard is written on the terminal toolkit and carries the setup
// pipeline's records in its messages.
using namespace term;
using setup::ReviewReady;
using setup::Selection;
using setup::ToolOutcome;
using setup::ToolPlan;

// What has focus in the API key step; the two keys share their numbers with
// the pipeline's refused-key field.
enum Field : int {
  fieldModelsKey = setup::fieldModelsKey,
  fieldWebKey = setup::fieldWebKey,
  fieldSame = 2,
  fieldCancel = 3,
  fieldContinue = 4,
};

enum Step : int {
  stepTools = 0,
  stepExtras = 1,  // never entered when removing
  stepKeys = 2,    // never entered when removing
  stepReview = 3,
  stepApply = 4,
};

// What the entry settles for the wizard.
struct WizardOpts {
  std::string base{};                     // the cleaned API base, no trailing slash
  std::string key{};                      // models key; may be empty
  std::string webKey{};                   // separate web key; may be empty
  bool preselect = false;                 // preselect every detected tool
  bool remove = false;                    // remove mode
  std::map<std::string, bool> initial{};  // IDs of tools that start selected
  setup::KeyCheck check{};                // checks one key online; empty: every key passes
  setup::ModelFetch fetch{};              // fetches the catalog; empty: no model list
  bool hyperlinks = false;                // the terminal understands OSC 8 links
  // Keys and clicks that come sooner than `settle` after a step appeared were
  // pressed for the step before (a held or bounced key): they are dropped.
  std::chrono::milliseconds settle{0};
  // Review's Install (or Remove) acts only once Review has stood this long
  // since it appeared or since the last press of it, so that a held Enter
  // never confirms what it did not show.
  std::chrono::milliseconds arm{0};
};

// One row of the Extras step: its texts and the switch of a Config it flips.
struct ExtraOption {
  const char* title;
  const char* summary;
  bool targets::Config::* flag;
};
inline constexpr int kExtraCount = 2;
extern const std::array<ExtraOption, kExtraCount> extraOptions;

// The model.
struct Wizard {
  ::wizard::Step step = stepTools;
  int width = 80;
  int height = 24;
  std::vector<Selection> tools;  // every registered tool, display order; never changes
  std::vector<bool> models;      // the grid, one flag per tool
  std::vector<bool> web;
  int toolCursor = 0;  // 0..tools.size(); tools.size() is the Continue button
  int toolTop = 0;
  int column = 0;        // 0 Models, 1 Web MCP
  int optionCursor = 0;  // 0..kExtraCount; kExtraCount is the Continue button
  int detailTop = 0;
  bool help = false;
  bool same = false;
  bool back = false;
  Field focus = fieldModelsKey;
  std::array<TextInput, 2> inputs;  // 0 models key, 1 web key
  Spinner spinner;
  WizardOpts opts;
  targets::Config choices;
  targets::Config config;
  std::function<void()> cancel;  // cancels the running key check; empty when none
  int request = 0;
  std::shared_ptr<const setup::ReviewProgress> progress;  // what the running check waits for
  std::chrono::steady_clock::time_point checkStart{};     // when it started
  std::vector<ToolPlan> plans;
  std::vector<ToolOutcome> results;
  // The install or removal under way, from the held lock to the last
  // outcome: it stages the files of all tools before it puts the first in place.
  std::shared_ptr<setup::ApplyRun> applying;
  bool working = false;
  bool complete = false;
  int keyAnim = 10;
  std::string message;
  std::string warning;
  std::chrono::steady_clock::time_point stepSince{};  // when the current step appeared
  std::chrono::steady_clock::time_point armedAt{};    // Review's confirm acts from here on
  // Installing waits for the setup lock from startApply until it is held;
  // nothing has been written yet, so the wait can still be left.
  bool waitingLock = false;
  bool lockBusy = false;   // another run holds the lock
  std::string lockHolder;  // its process ID, when it wrote one
  std::chrono::steady_clock::time_point lockSince{};
  // The setup lock, held from the first tool's install to the saved state so
  // that another run neither writes the same files nor loses our tools.
  setup::SetupLock lock;
  // The run's own error, apart from the tools': the setup lock could not be
  // taken, or the state could not be saved.
  std::optional<base::Error> runErr;
};

// Messages of the wizard's own.
struct AppliedMsg {
  ToolOutcome outcome;
};
struct LockedMsg {
  setup::SetupLock lock;  // empty when err is set
  std::optional<base::Error> err;
  std::string holder;  // with ErrLocked: the holder's process ID, when known
};
struct LockRetryMsg {};
struct SavedMsg {
  std::optional<base::Error> err;
};
struct KeyFrameMsg {};

// Returns a new wizard over every registered tool. Never fails.
Wizard newWizard(std::vector<Selection> tools, WizardOpts opts);

// Returns the first command: none.
Cmd Init(Wizard& w);

// Applies one message and returns the next command (may be empty).
Cmd Update(Wizard& w, const Msg& msg);

// Returns the whole screen, rows joined with "\n".
std::string View(const Wizard& w);

// Returns the run's error after the loop has ended: the lock or save error
// unchanged, else "some tools could not be configured" when a tool failed,
// else none.
std::optional<base::Error> failed(const Wizard& w);

// Returns how many tools failed to install or remove.
int failures(const Wizard& w);

// Returns "N of M tools failed" (for one plan: "1 of 1 tool failed").
std::string failedSummary(const Wizard& w);

// Moves forward from the Tools or Extras step; returns the next command.
Cmd advance(Wizard& w);

// Leaves the Review step backwards; returns the next command.
Cmd reviewBack(Wizard& w);

// Returns the command that tries once to take the setup lock and posts a
// LockedMsg; the wizard tries again while another run holds it, up to
// setup::setupLockWait(), showing the wait.
Cmd takeLock();

// Returns true iff a key or click now would come too soon after the step
// appeared (opts.settle).
bool settling(const Wizard& w);

// Returns true iff Review's confirm may act now (opts.arm).
bool armed(const Wizard& w);

// Returns the lines of the free rows above the buttons: the message, else the
// step's own footer text, word-wrapped to the panel width; and their style.
struct FooterText {
  std::string text;
  Style style;
};
FooterText footerOf(const Wizard& w);

// Returns true iff no tool got models although models were asked for: the
// gateway listed none, or the list could not be fetched.
bool modelsMissing(const Wizard& w);

// Returns true iff some result changed a file.
bool anyChanged(const Wizard& w);

// Returns the command that applies the next plan, or saves once every plan
// has an outcome. Works on copies; never touches the live wizard.
Cmd nextApply(const Wizard& w);

// Returns a command that posts a KeyFrameMsg after 60 milliseconds.
Cmd keyFrameTick();

// The chosen tools (copies with their skip switches set from the grid) and
// whether any of them takes models.
struct Chosen {
  std::vector<Selection> tools;
  bool models = false;
};
Chosen selection(const Wizard& w);

// Returns true iff the selection is not empty and the wizard installs.
bool hasExtras(const Wizard& w);

// Cancels a running key check, if any, and clears working.
void abortCheck(Wizard& w);

// Handles a key of the Tools, Extras, Review and Install steps by its name:
// hands it to the current step's own handler.
Cmd keyNav(Wizard& w, const std::string& key);

// Handles a mouse message in any step: a press goes to the region under it,
// the wheel to the current step.
Cmd mouse(Wizard& w, const MouseMsg& m);

// Key names that move: "up"/"k", "down"/"j", "left"/"h", "right"/"l".
bool isUp(const std::string& k);
bool isDown(const std::string& k);
bool isLeft(const std::string& k);
bool isRight(const std::string& k);

// Returns the names of the steps the user goes through.
std::vector<std::string> steps(const Wizard& w);

// Returns the position of the current step in steps().
int stepIndex(const Wizard& w);

// Returns text fit for the screen: keys of the wizard's config redacted and
// control characters flattened.
std::string shown(const Wizard& w, const std::string& text);

}  // namespace wizard
