// The Install step: starting to apply, its rows, keys and screen.
#include "wizard/results.h"

#include "wizard/keystep.h"

namespace wizard {

Cmd startApply(wizard& w) {
  w.step = stepApply;
  w.detailTop = 0;
  w.working = true;
  return Batch({SpinnerTick(w.spinner), takeLock()});
}

std::vector<std::string> resultRows(const wizard& w) {
  const palette& p = theme();
  std::vector<std::string> rows;
  size_t done = w.results.size();
  for (size_t j = 0; j < w.plans.size(); ++j) {
    std::string row = paint(p.bright, shown(w, w.plans[j].tool.Name)) + "  ";
    if (j < done) {
      const toolOutcome& o = w.results[j];
      // A tool that should have had models but got no model list to write
      // is set up only in part; its next step (picking a model) cannot be
      // taken yet.
      const tool& t = w.plans[j].tool;
      bool noModels = !w.opts.remove && w.config.AddModels && w.config.Models.empty() &&
                      !t.skipModels && t.Kind == targets::KindModels;
      if (o.err)
        appendWrapped(w, rows, row, "error: " + shown(w, o.err->Message()), p.danger, 4);
      else if (noModels)
        rows.push_back(row + paint(p.warning, "done without models"));
      else
        rows.push_back(row + paint(p.success, "done"));
      for (const auto& b : o.result.Backups)
        if (!b.empty()) appendPath(w, rows, "backup:", shown(w, b));
      for (const auto& warning : o.result.Warnings)
        appendWrapped(w, rows, "  ", "warning: " + shown(w, warning), p.warning, 2);
      // The note tells what to do next, which only holds after a full success.
      if (!o.err && !noModels && !o.result.Note.empty())
        appendWrapped(w, rows, "  ", shown(w, o.result.Note), p.muted, 2);
    } else if (j == done && w.working) {
      rows.push_back(row + loadingRow(w, "working " + std::to_string(j + 1) + "/" +
                                             std::to_string(w.plans.size())));
    } else {
      rows.push_back(row + paint(p.dim, w.complete ? "not started" : "queued"));
    }
  }
  if (done >= w.plans.size() && w.working) rows.push_back(loadingRow(w, "Saving"));
  if (w.runErr) appendWrapped(w, rows, "", shown(w, w.runErr->Message()), p.danger, 2);
  // The review's warning still holds for what was written.
  if (w.complete && !w.warning.empty())
    appendWrapped(w, rows, "", shown(w, w.warning), p.warning, 0);
  return rows;
}

Cmd applyKey(wizard& w, const std::string& key) {
  if (key == "enter" || key == "q" || key == "esc") return w.complete ? Quit() : Cmd{};
  if (isUp(key) || isDown(key)) scrollDetails(w, isUp(key) ? -1 : 1);
  return Cmd{};
}

content applyContent(const wizard& w, const geometry& g) {
  const palette& p = theme();
  content c;
  std::string title = w.complete ? "Results" : w.opts.remove ? "Removing" : "Installing";
  listLines(w, g, title, resultRows(w), c);
  if (w.complete && failures(w) > 0) {
    bool someDone = failures(w) < static_cast<int>(w.plans.size());
    c.footer = failedSummary(w) + (someDone ? ". Restart the others to load the changes." : ".");
    c.footerStyle = p.danger;
    c.help = "Press enter to exit";
  } else if (w.complete) {
    c.footer = "Restart your tools to load the changes.";
    c.footerStyle = p.dim;
    c.help = "Press enter to exit";
  } else {
    c.help = "↑↓ scroll";
  }
  return c;
}

}  // namespace wizard
