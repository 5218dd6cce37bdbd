// The dry-run report: per tool and file the change a real run would make, as
// a unified diff of the bytes the plan computed, with every key masked.
#include "cli/dry_run.h"

#include <string_view>
#include <utility>

#include "cli/batch.h"
#include "platform/env.h"
#include "setup/config.h"
#include "setup/diff.h"
#include "setup/mask.h"
#include "setup/mask_file.h"
#include "setup/schedule.h"
#include "setup/state.h"

namespace cli {
namespace {

// Writes the diff line by line, each masked and kept apart from the next.
// The two header lines name the file as the other lines of the report do,
// so that a home such as /home/sk-ops is not taken for a key.
void writeDiff(std::ostream& out, const std::string& diff, const setup::Secrets& keys) {
  std::string_view rest = diff;
  for (int line = 0; !rest.empty(); ++line) {
    const size_t end = rest.find('\n');
    const std::string_view text = rest.substr(0, end);
    out << (line < 2 ? setup::safeLine(text, keys) : setup::safeDiffLine(text, keys)) << '\n';
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
}

std::string files(size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }

}  // namespace

bool printDraft(std::ostream& out, const setup::ToolPlan& plan, const setup::Secrets& keys) {
  if (plan.err) {
    // The very line a real run prints for a tool that fails its plan.
    printLine(out, plan.tool.row.name + ": error: " + plan.err->Message(), keys);
    out.flush();
    return true;
  }
  if (plan.changes.empty()) {
    printLine(out, plan.tool.row.name + ": nothing would change", keys);
  } else {
    printLine(out, plan.tool.row.name + ": " + files(plan.changes.size()) + " would change", keys);
  }
  for (const targets::Draft& d : plan.drafts) {
    if (d.action.empty()) {
      printLine(out, "  " + d.path + ": unchanged", keys);
      continue;
    }
    printLine(out, "  " + d.path + ": " + d.action, keys);
    // Hide the secrets of both whole texts before comparing them, so that a
    // value continued over lines is hidden on every line the diff shows.
    const setup::FileSyntax syntax = setup::syntaxOf(d.path);
    std::optional<std::string> before;
    if (d.before) before = setup::maskFileSecrets(*d.before, syntax, keys);
    writeDiff(out,
              setup::unifiedDiff(d.path, before, setup::maskFileSecrets(d.after, syntax, keys)),
              keys);
  }
  if (plan.drafts.empty()) {
    for (const targets::Change& c : plan.changes)
      printLine(out, "  " + c.path + ": " + c.action, keys);
  }
  out.flush();
  return false;
}

base::Status finishBatchDryRun(const std::vector<setup::ToolPlan>& plans,
                               const targets::Config& cfg, targets::Mode mode, bool failed,
                               std::ostream& out) {
  base::Status result;
  if (failed) result = base::Fail("some tools could not be configured");

  auto path = setup::statePath();
  if (!path) return failed ? result : base::Fail(std::move(path.error()));
  auto state = setup::readState(*path);
  if (!state) {
    // A real run stops on it before it touches any tool file.
    if (!failed) return base::Fail(std::move(state.error()));
    return base::Fail(base::Join({std::move(result.error()), std::move(state.error())}));
  }
  std::vector<setup::ToolOutcome> outcomes;
  for (const setup::ToolPlan& p : plans) outcomes.push_back(setup::ToolOutcome{p.tool, {}, p.err});

  std::vector<std::string> also;
  if (setup::mergeOutcomes(*state, outcomes, cfg, mode)) {
    also.push_back("save the setup state in " + *path);
  }
  if (setup::wantsSchedule(*state)) {
    also.push_back("set up the daily model refresh task (a copy of this program in " +
                   platform::DirName(setup::programCopyPath(platform::DirName(*path))) + ")");
  } else if (setup::scheduleExists()) {
    also.push_back("remove the daily model refresh task");
  }
  std::string line = "A real run would also ";
  for (size_t i = 0; i < also.size(); ++i) line += (i == 0 ? "" : " and ") + also[i];
  if (also.empty()) line = "A real run would leave the setup state and the daily task as they are";
  printLine(out, line + ".", setup::secretsOf(cfg));
  return result;
}

}  // namespace cli
