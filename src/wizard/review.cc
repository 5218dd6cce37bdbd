// The Review step: its rows, keys, buttons and screen.
#include "wizard/review.h"

#include "term/width.h"
#include "wizard/results.h"

namespace wizard {

std::vector<std::string> reviewRows(const wizard& w) {
  const palette& p = theme();
  std::vector<std::string> rows;
  for (const auto& plan : w.plans) {
    rows.push_back(paint(p.bright, shown(w, plan.tool.Name), true));
    if (plan.err) {
      appendWrapped(w, rows, "  ", "not ready: " + shown(w, plan.err->Message()), p.danger, 4);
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
  // A warning longer than the two rows above the buttons is also given whole
  // at the end of the list.
  if (static_cast<int>(WrapWords(w.warning, panelWidth(w)).size()) > 2) {
    rows.push_back("");
    appendWrapped(w, rows, "", shown(w, w.warning), p.warning, 0);
  }
  return rows;
}

Cmd reviewKey(wizard& w, const std::string& key) {
  if (key == "esc" || key == "backspace") return reviewBack(w);
  if (key == "tab" || key == "shift+tab" || isLeft(key) || isRight(key)) {
    w.back = !w.back;
  } else if (key == "enter") {
    return w.back ? reviewBack(w) : startApply(w);
  } else if (isUp(key) || isDown(key)) {
    scrollDetails(w, isUp(key) ? -1 : 1);
  } else if (key == "pgup" || key == "pgdown") {
    scrollDetails(w, key == "pgup" ? -detailCapacity(w) : detailCapacity(w));
  }
  return Cmd{};
}

Cmd clickReview(wizard& w, const hitbox& h) {
  return h.action == hitBack ? reviewBack(w) : startApply(w);
}

content reviewContent(const wizard& w, const geometry& g) {
  const palette& p = theme();
  content c;
  listLines(w, g, "Review changes", reviewRows(w), c);
  c.footer = w.warning;
  c.footerStyle = p.warning;
  c.buttons = button("Back", w.back, false) + "  " +
              button(w.opts.remove ? "Remove" : "Install", !w.back, true);
  c.help = "←→ switch   enter confirm   esc back   ↑↓ scroll";
  return c;
}

}  // namespace wizard
