// The Review and Install screens and the start of installing.
#include "wizard/results.h"

#include <algorithm>

#include "term/canvas.h"
#include "term/width.h"
#include "wizard/keystep.h"

namespace wizard {

Cmd startApply(wizard& w) {
  w.step = stepApply;
  w.detailTop = 0;
  w.working = true;
  return Batch({SpinnerTick(w.spinner), nextApply(w)});
}

void appendPath(const wizard& w, std::vector<std::string>& rows, const std::string& label,
                const std::string& path) {
  const palette& p = theme();
  int pw = panelWidth(w);
  int lw = std::max(1, (pw - 6) / 3);
  std::string prefix = "  " + Truncate(label, lw, "…") + "  ";
  int prefixWidth = Width(prefix);
  int pathWidth = std::max(1, pw - prefixWidth - 6);
  std::vector<std::string> pieces = WrapChars(path, pathWidth);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string lead =
        i == 0 ? paint(p.dim, prefix) : std::string(static_cast<size_t>(prefixWidth), ' ');
    rows.push_back(lead + paint(p.muted, pieces[i]));
  }
}

std::vector<std::string> reviewRows(const wizard& w) {
  const palette& p = theme();
  std::vector<std::string> rows;
  for (const auto& plan : w.plans) {
    rows.push_back(paint(p.bright, shown(w, plan.tool.Name), true));
    if (plan.err) {
      rows.push_back(paint(p.danger, "  not ready: " + shown(w, plan.err->Message())));
    } else if (w.opts.remove) {
      rows.push_back(paint(p.muted, "  remove Harrowind entries"));
    } else if (!plan.changes.empty()) {
      std::vector<std::string> parts;
      if (!plan.tool.skipModels && plan.tool.Kind == targets::KindModels) parts.push_back("models");
      if (!plan.tool.skipWeb) parts.push_back("Harrowind Web Engine");
      if (!parts.empty()) {
        std::string adds = "  adds " + parts[0];
        for (size_t i = 1; i < parts.size(); ++i) adds += " and " + parts[i];
        rows.push_back(paint(p.dim, adds));
      }
      for (const auto& c : plan.changes) appendPath(w, rows, shown(w, c.Action), shown(w, c.Path));
    } else {
      rows.push_back(paint(p.muted, "  no file changes reported"));
    }
  }
  return rows;
}

std::vector<std::string> resultRows(const wizard& w) {
  const palette& p = theme();
  std::vector<std::string> rows;
  size_t done = w.results.size();
  for (size_t j = 0; j < w.plans.size(); ++j) {
    std::string row = paint(p.bright, shown(w, w.plans[j].tool.Name)) + "  ";
    if (j < done) {
      const toolOutcome& o = w.results[j];
      if (o.err)
        row += paint(p.danger, "error: " + shown(w, o.err->Message()));
      else
        row += paint(p.success, "done");
      rows.push_back(row);
      for (const auto& b : o.result.Backups)
        if (!b.empty()) appendPath(w, rows, "backup:", shown(w, b));
      if (!o.result.Note.empty()) rows.push_back("  " + paint(p.muted, shown(w, o.result.Note)));
    } else if (j == done && w.working) {
      rows.push_back(row + loadingRow(w, "working " + std::to_string(j + 1) + "/" +
                                             std::to_string(w.plans.size())));
    } else {
      rows.push_back(row + paint(p.dim, "queued"));
    }
  }
  if (done >= w.plans.size() && w.working) rows.push_back(loadingRow(w, "Saving"));
  if (w.saveErr) rows.push_back(paint(p.danger, shown(w, w.saveErr->Message())));
  return rows;
}

namespace {

// Fills c with the title line, an empty line and the visible window of rows.
void listLines(const wizard& w, const geometry& g, const std::string& title,
               const std::vector<std::string>& rows, content& c) {
  const palette& p = theme();
  int cap = detailCapacity(w);
  int count = static_cast<int>(rows.size());
  std::string pos;
  if (cap < count)
    pos = paint(p.dim, std::to_string(w.detailTop + 1) + "–" +
                           std::to_string(std::min(w.detailTop + cap, count)) + " / " +
                           std::to_string(count));
  c.lines.push_back(twoCols(paint(p.bright, title, true), pos, g.span - 6));
  c.lines.push_back("");
  for (int i = w.detailTop; i < w.detailTop + cap && i < count; ++i)
    c.lines.push_back(rows[static_cast<size_t>(i)]);
}

}  // namespace

content reviewContent(const wizard& w, const geometry& g) {
  const palette& p = theme();
  content c;
  listLines(w, g, "Review changes", reviewRows(w), c);
  c.footer = w.warning;
  c.footerStyle = p.muted;
  c.buttons = button("Back", w.back, false) + "  " +
              button(w.opts.remove ? "Remove" : "Install", !w.back, true);
  c.help = "←→ switch   enter confirm   esc back   ↑↓ scroll";
  return c;
}

content applyContent(const wizard& w, const geometry& g) {
  const palette& p = theme();
  content c;
  std::string title = w.complete ? "Results" : w.opts.remove ? "Removing" : "Installing";
  listLines(w, g, title, resultRows(w), c);
  if (w.complete) {
    c.footer = "Restart your tools to load the changes.";
    c.footerStyle = p.dim;
    c.help = "Press enter to exit";
  } else {
    c.help = "↑↓ scroll";
  }
  return c;
}

}  // namespace wizard
