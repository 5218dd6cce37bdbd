// What the wizard needs of the setup pipeline: the records it carries in its
// messages and the operations the entry plugs in, so that the wizard never
// reaches into the front end that starts it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "targets/target.h"

namespace ui {

// What has focus in the API key step.
enum field : int {
  fieldModelsKey = 0,
  fieldWebKey = 1,
  fieldSame = 2,
  fieldCancel = 3,
  fieldContinue = 4,
};

// One registered tool with its detection result and the two switches the
// grid sets for it. It is itself the tool's Target.
struct tool : targets::Target {
  bool found = false;
  std::string detail;
  bool skipModels = false;
  bool skipWeb = false;
};

// One tool with the changes its planning reported, or the planning error.
struct toolPlan {
  ui::tool tool;
  std::vector<targets::Change> changes;
  std::optional<base::Error> err;
};

// One tool with the result of installing or removing it.
struct toolOutcome {
  ui::tool tool;
  targets::Result result;
  std::optional<base::Error> err;
};

// The answer of a key check with planning. id is the number of the request
// it answers; focus names the refused key and counts only with err.
struct reviewReady {
  int id = 0;
  targets::Config config;
  std::vector<toolPlan> plans;
  std::string warning;
  field focus = fieldModelsKey;
  std::optional<base::Error> err;
};

// A key check with planning that has been set up but not run: run does the
// work (on a background thread) and cancel, callable from the loop's thread,
// makes a running check stop early.
struct reviewJob {
  std::function<reviewReady()> run;
  std::function<void()> cancel;
};

// The operations of the setup pipeline, wired in by the entry. Every field
// is required except save.
struct pipeline {
  // Sets up the online key check and planning of the tools with cfg.
  std::function<reviewJob(std::vector<tool> tools, targets::Config cfg)> review;
  // Installs (or with remove, removes) one planned tool.
  std::function<toolOutcome(const toolPlan& plan, const targets::Config& cfg, bool remove)> apply;
  // Records the outcomes after the last tool; may be absent.
  std::function<std::optional<base::Error>(const std::vector<toolOutcome>& outcomes,
                                           const targets::Config& cfg, bool remove)>
      save;
  // Returns none when a key looks plausible, else the error to show.
  std::function<std::optional<base::Error>(const std::string& key)> validateKey;
  // Returns the config one tool is given from the shared one.
  std::function<targets::Config(const tool& t, const targets::Config& shared)> configFor;
  // Returns text fit to show: keys of cfg redacted, control characters flattened.
  std::function<std::string(const std::string& text, const targets::Config& cfg)> safeLine;
  // Returns the masked key as it looks in frame n of the reveal animation.
  std::function<std::string(const std::string& key, int frame)> maskFrame;
};

}  // namespace ui
