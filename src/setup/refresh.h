// The model refresh (--update): renew the model list of every tool that setup
// recorded with models, each against its own recorded base, without prompts.
// Nothing here prints; the caller reports each tool as it is done.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "setup/detect.h"
#include "setup/review.h"
#include "targets/target.h"

namespace setup {

// Which recorded tools a refresh renews: every tool recorded with models (a
// run by hand), or only those with automatic updates that do not find the
// models themselves (the daily task).
enum class RefreshScope {
  ByHand,
  Scheduled,
};

// Whether a refresh writes the tools' files or only plans them (a dry run,
// which writes nothing at all, not even the lock file).
enum class RefreshWrites {
  Apply,
  PlanOnly,
};

struct RefreshOptions {
  RefreshScope scope = RefreshScope::ByHand;
  RefreshWrites writes = RefreshWrites::Apply;
  // Where the line saying that another run holds the setup lock goes.
  std::ostream* lockNotice = nullptr;
};

// What the refresh came to for one tool.
struct RefreshedTool {
  ToolOutcome outcome;     // the outcome; after a plan only its error
  ToolPlan plan;           // after a plan: its changes and drafts, or its error
  targets::Config config;  // the request the tool got, keys included, for redaction
  // The user pointed the tool's provider slot elsewhere: it was left alone
  // and is no failure of the run.
  bool notOurs = false;
};

// What a whole refresh came to.
struct RefreshSummary {
  std::string stateDir;  // where setup.json and the scheduled runs' log are
  // A scheduled run that found nothing to do: a real one has taken the daily
  // task away; a plan only says whether there is one to take.
  bool idle = false;
  bool taskExists = false;
  int counted = 0;      // tools refreshed or planned
  bool failed = false;  // some tool's refresh failed
};

// Refreshes the recorded tools among tools (every registered tool, in display
// order) with key (empty: each tool's saved key), calling done with each
// tool's result in that order. A real run holds the setup lock throughout.
// The catalog is fetched once for each base and key the tools need, all of
// them side by side, before the first tool is written. A run by hand that finds a tool where the
// daily task would not look records the new locations in setup.json. Fails with the error of
// locating or reading the setup state, of taking the lock, of taking an idle task away, or of
// recording new locations; a tool's own problems are its result's.
base::Result<RefreshSummary> refreshModels(const base::Context& ctx,
                                           const std::vector<Selection>& tools,
                                           const std::string& key, const RefreshOptions& options,
                                           const std::function<void(const RefreshedTool&)>& done);

}  // namespace setup
