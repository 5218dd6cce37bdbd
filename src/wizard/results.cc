// The Install step: starting to apply, its rows, keys and screen.
#include "wizard/results.h"

#include "platform/lock.h"
#include "wizard/keystep.h"

namespace wizard {

// Resets the Install list's scroll to its top and marks the run as waiting for the lock, not yet
// seen busy. lockSince starts the clock that resultRows shows once the lock turns out busy. The
// spinner tick and the lock attempt are batched, so the spinner animates while the lock is taken.
Cmd startApply(Wizard& w) {
  w.step = stepApply;
  w.detailTop = 0;
  w.working = true;
  w.waitingLock = true;
  w.lockBusy = false;
  w.lockSince = std::chrono::steady_clock::now();
  return Batch({SpinnerTick(w.spinner), takeLock()});
}

namespace {

// Returns why a tool that takes models got none, with the next step.
std::string noModelsReason(const Wizard& w) {
  // The review warns exactly when the list could not be fetched (or a key
  // could not be checked); without a warning the gateway answered an empty list.
  return w.warning.empty()
             ? "the gateway listed no models; run harrowind-setup --update later"
             : "the model list could not be fetched; run harrowind-setup --update later";
}

// A tool takes models only when installing rather than removing, its models were not skipped, and
// its row is of the models kind.
bool takesModels(const Wizard& w, const Selection& t) {
  return !w.opts.remove && !t.skipModels && t.row.kind == targets::KindModels;
}

}  // namespace

// results[j] belongs to plans[j], and done counts the plans already applied. So plan j is finished
// when j < done, and is the running one when j == done while working.
std::vector<std::string> resultRows(const Wizard& w, int* workingRow) {
  const Palette& p = theme();
  std::vector<std::string> rows;
  if (workingRow != nullptr) *workingRow = -1;
  size_t done = w.results.size();
  // Once finished, failures lead so that they are seen first.
  std::vector<size_t> order;
  for (size_t j = 0; j < w.plans.size(); ++j)
    if (w.complete && j < done && w.results[j].err) order.push_back(j);
  // Example: once complete with three plans where plan 2 failed, order is 2, 0, 1. Before
  // completion the first loop adds nothing, so order is plain plan order.
  for (size_t j = 0; j < w.plans.size(); ++j)
    if (!(w.complete && j < done && w.results[j].err)) order.push_back(j);
  bool missing = modelsMissing(w);
  for (size_t j : order) {
    std::string row = paint(p.bright, shown(w, w.plans[j].tool.row.name)) + "  ";
    if (j < done) {
      const ToolOutcome& o = w.results[j];
      // A tool is flagged only when the run as a whole added no models and this tool would have
      // taken them; such a tool reads as a warning rather than done.
      bool noModels = missing && takesModels(w, w.plans[j].tool);
      if (o.err) {
        appendWrapped(w, rows, row, "error: " + shown(w, o.err->Message()), p.danger, 4);
      } else if (noModels) {
        appendWrapped(w, rows, row, "set up without models: " + noModelsReason(w), p.warning, 4);
      } else if (w.opts.remove && o.result.changes.empty()) {
        rows.push_back(row + paint(p.muted, "nothing to remove"));
      } else {
        rows.push_back(row + paint(p.success, "done"));
      }
      for (const auto& b : o.result.backups)
        if (!b.empty()) appendPath(w, rows, "backup:", shown(w, b));
      for (const auto& warning : o.result.warnings)
        appendWrapped(w, rows, "  ", "warning: " + shown(w, warning), p.warning, 2);
      // The note tells what to do next, which only holds after a full success.
      if (!o.err && !noModels && !o.result.note.empty())
        appendWrapped(w, rows, "  ", shown(w, o.result.note), p.muted, 2);
    } else if (j == done && w.working) {
      // The index is taken before appending, so it points at the first of the possibly wrapped
      // lines of this row.
      if (workingRow != nullptr) *workingRow = static_cast<int>(rows.size());
      std::string label;
      // The wait label needs both flags. While the lock is being taken but has not been found
      // busy, the ordinary progress count shows.
      if (w.waitingLock && w.lockBusy) {
        label = "Waiting for another setup run";
        if (!w.lockHolder.empty()) label += " (process " + w.lockHolder + ")";
        auto waited = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now() - w.lockSince)
                          .count();
        label += " · " + std::to_string(waited) + " s";
      } else {
        // Counts are 1-based: with 4 plans and 1 done, j is 1 and the label reads working 2/4.
        label = "working " + std::to_string(j + 1) + "/" + std::to_string(w.plans.size());
      }
      appendWrapped(w, rows, row + SpinnerView(w.spinner) + " ", label, p.muted, 4);
    } else {
      rows.push_back(row + paint(p.dim, w.complete ? "not started" : "queued"));
    }
  }
  // Every plan has a result but the run is still working, so the final save is under way; its
  // spinner row becomes the working row.
  if (done >= w.plans.size() && w.working) {
    if (workingRow != nullptr) *workingRow = static_cast<int>(rows.size());
    rows.push_back(loadingRow(w, "Saving"));
  }
  if (w.runErr) appendWrapped(w, rows, "", shown(w, w.runErr->Message()), p.danger, 2);
  return rows;
}

Cmd applyKey(Wizard& w, const std::string& key) {
  // These keys quit only once complete. While applying they do nothing.
  if (key == "enter" || key == "q" || key == "esc") return w.complete ? Quit() : Cmd{};
  if (key == "?") {
    w.help = true;
  } else {
    scrollDetailsByKey(w, key);
  }
  return Cmd{};
}

FooterText applyFooter(const Wizard& w) {
  const Palette& p = theme();
  if (!w.complete) return {};
  // A run error with no results means no plan was applied. The lock error is told apart so that
  // the user knows to retry later.
  if (w.runErr && w.results.empty()) {
    bool busy = base::Is(*w.runErr, platform::ErrLocked);
    return {busy ? "Nothing was changed: another setup run kept the setup locked. Run setup "
                   "again when it has finished."
                 : "Nothing was changed.",
            p.danger};
  }
  int failed = failures(w);
  if (failed > 0) {
    // someDone is true when at least one plan did not fail. The restart advice is only given if
    // something actually changed.
    bool someDone = failed < static_cast<int>(w.plans.size());
    return {
        failedSummary(w) + (someDone && anyChanged(w) ? ". Restart the others to load the changes."
                                                      : ". Nothing else was changed."),
        p.danger};
  }
  if (w.runErr)
    return {
        "Finished with an error, shown at the end of the list; restart your tools to load "
        "the changes.",
        p.danger};
  if (modelsMissing(w))
    return {
        "No models were added: run harrowind-setup --update once the gateway lists them, "
        "then restart your tools.",
        p.warning};
  if (!anyChanged(w))
    return {w.opts.remove ? "Nothing was removed: no tool held Harrowind entries."
                          : "Nothing was changed: every tool was already set up.",
            p.dim};
  return {"Restart your tools to load the changes.", p.dim};
}

Content applyContent(const Wizard& w, const Geometry& g) {
  Content c;
  std::string title = w.complete ? "Results" : w.opts.remove ? "Removing" : "Installing";
  std::vector<std::string> rows = resultRows(w);
  listLines(w, g, title, rows, c);
  // more is true when the rows overflow the list, and only then are the scroll hints offered.
  bool more = static_cast<int>(rows.size()) > detailCapacity(w);
  if (w.complete) {
    c.buttons = button("Exit", true, true);
    c.help = more ? "Press enter to exit   ↑↓ scroll   ? help" : "Press enter to exit   ? help";
    c.keys = {"enter q esc exit",    "↑↓ scroll",     "pgup pgdown page",
              "home end top/bottom", "ctrl+l redraw", "? close this list"};
  } else if (w.waitingLock) {
    c.help = more ? "ctrl+c cancel   ↑↓ scroll" : "ctrl+c cancel";
  } else {
    c.help = more ? "↑↓ scroll" : "";
  }
  return c;
}

}  // namespace wizard
