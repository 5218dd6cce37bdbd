// The pipeline that batch mode and the wizard share between choosing tools and
// writing files: check the keys online, fetch the model list once, plan every
// tool, then install or remove the tools, their files flushed side by side and
// put in place one tool at a time. Nothing here prints.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "setup/detect.h"
#include "targets/target.h"
#include "targets/write_run.h"

namespace setup {

// Checks one key online; success when the gateway accepted it.
using KeyCheck = std::function<base::Status(const base::Context& ctx, const std::string& key)>;

// Fetches the gateway's model catalog for a base and a key.
using ModelFetch = std::function<base::Result<std::vector<targets::Model>>(
    const base::Context& ctx, const std::string& base, const std::string& key)>;

// Which key the gateway refused; the same numbers as the wizard's key-step focus.
enum Field : int {
  fieldModelsKey = 0,
  fieldWebKey = 1,
};

// One tool with the changes its planning reported, or the planning error.
struct ToolPlan {
  Selection tool;
  std::vector<targets::Change> changes;  // empty on error or when nothing would change
  std::optional<base::Error> err;
  // Every file as the plan computed it, old and new bytes; kept only for a
  // dry run.
  std::vector<targets::Draft> drafts = {};
};

// One tool with the result of installing or removing it.
struct ToolOutcome {
  Selection tool;
  targets::Written result;  // empty when err came from planning
  std::optional<base::Error> err;
};

// The answer of prepareReview.
struct ReviewReady {
  int id = 0;                      // left 0; the wizard numbers its requests here
  targets::Config config;          // the shared Config, Models replaced by a fetched list
  std::vector<ToolPlan> plans;     // one per tool planned, in input order
  std::string warning;             // empty, or sentences to show
  Field focus = fieldModelsKey;    // the refused key; counts only with err
  std::optional<base::Error> err;  // none, or catalog::ErrInvalidKey
};

// What a running prepareReview is waiting for; written by its threads, read
// by whoever shows the wait (from any thread).
struct ReviewProgress {
  std::atomic<bool> modelsKey{false};  // the models key is being checked
  std::atomic<bool> webKey{false};     // the web key is being checked
  std::atomic<bool> modelList{false};  // the model list is being fetched
};

// How prepareReview asks the gateway: one request after the other (each with
// its own time limit, stopping at the first refused key), or the key checks and
// the fetch side by side so that the longest wait is one time limit.
enum class Requests {
  OneAfterAnother,
  SideBySide,
};

// Whether each plan keeps every file's old and new bytes (for a dry run's
// diffs) or only its changes.
enum class Drafts {
  Drop,
  Keep,
};

// How prepareReview runs, and where it reports what it waits for.
struct ReviewOptions {
  Drafts drafts = Drafts::Drop;
  Requests requests = Requests::OneAfterAnother;
  std::shared_ptr<ReviewProgress> progress{};
};

// Checks the keys that cfg uses (the web key only when it differs from the
// models key or models are off), fetches the model list once when models are
// on, then plans each tool's install with its own Config until ctx is
// cancelled. check and fetch may be empty. Never fails as a call: a refused
// key gives err = ErrInvalidKey with focus and no plans; any other check or
// fetch failure only gives a warning.
// Side by side, every request runs to its end (or cancellation) and all
// threads are joined before it returns; the answer is the same as one after
// the other.
ReviewReady prepareReview(const base::Context& ctx, const std::vector<Selection>& tools,
                          const KeyCheck& check, const ModelFetch& fetch,
                          const targets::Config& cfg, const ReviewOptions& options = {});

// Returns the plan of one tool made from targets::plan's answer: its changes,
// and with Drafts::Keep every file's draft; or its error.
ToolPlan toolPlanOf(const Selection& t, base::Result<targets::Planned> planned, Drafts drafts);

// Plans the removal of the program's entries from the tool, with the user's
// values that installs recorded, as applyOne with Mode::Remove would carry it
// out; the plan keeps its drafts. A failure is the plan's err.
ToolPlan planRemoval(const Selection& t);

// Installs the plan's tool with its own Config from cfg, or with Mode::Remove
// takes the program's entries out of it (cfg is not used then). A plan that
// failed is carried over as the outcome's error and nothing is touched.
ToolOutcome applyOne(const ToolPlan& plan, const targets::Config& cfg, targets::Mode mode);

// Installs or removes the plans' tools in plan order, each with the outcome
// applyOne would give it in turn; but the files of tools that share none are
// backed up and flushed side by side before the first is put in place, and
// what a group of installs replaces goes into the state file in one write
// before any of their files is staged. Hands out one outcome at a time, so
// that each can be shown as it comes. Not safe for use from two threads at once.
class ApplyRun {
 public:
  ApplyRun(std::vector<ToolPlan> plans, targets::Config cfg, targets::Mode mode);
  ~ApplyRun();
  ApplyRun(const ApplyRun&) = delete;
  ApplyRun& operator=(const ApplyRun&) = delete;

  // Returns true iff every plan's outcome was handed out.
  bool done() const;

  // Returns the next plan's outcome. Must not be called once done.
  ToolOutcome next();

 private:
  std::vector<ToolPlan> plans_;
  targets::Config cfg_;
  targets::Mode mode_;
  std::unique_ptr<targets::WriteRun> run_;
  size_t next_ = 0;
};

}  // namespace setup
