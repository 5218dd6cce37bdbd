// The Review step: its rows, keys, buttons and screen.
#include "wizard/review.h"

#include "term/width.h"
#include "wizard/results.h"

namespace wizard {

// Each plan gives a bold name row, then its details. A plan error takes precedence over everything
// else. When removing, an empty change list gives a single muted row.
std::vector<std::string> reviewRows(const Wizard& w) {
  const Palette& p = theme();
  std::vector<std::string> rows;
  for (const auto& plan : w.plans) {
    rows.push_back(paint(p.bright, shown(w, plan.tool.row.name), true));
    if (plan.err) {
      appendWrapped(w, rows, "  ", "not ready: " + shown(w, plan.err->Message()), p.danger, 4);
    } else if (w.opts.remove) {
      if (plan.changes.empty()) {
        rows.push_back(paint(p.muted, "  nothing to remove"));
        continue;
      }
      rows.push_back(paint(p.muted, "  remove Harrowind entries"));
      for (const auto& c : plan.changes) appendPath(w, rows, shown(w, c.action), shown(w, c.path));
    } else if (!plan.changes.empty()) {
      std::vector<std::string> parts;
      // The listed parts are joined with "and". Both give "adds models and …", one gives just that
      // part, and none gives no row, while the changes below are still listed.
      if (!plan.tool.skipModels && plan.tool.row.kind == targets::KindModels)
        parts.push_back("models");
      if (!plan.tool.skipWeb) parts.push_back("Harrowind Web Engine");
      if (!parts.empty()) {
        std::string adds = "adds " + parts[0];
        for (size_t i = 1; i < parts.size(); ++i) adds += " and " + parts[i];
        appendWrapped(w, rows, "  ", adds, p.dim, 4);
      }
      for (const auto& c : plan.changes) appendPath(w, rows, shown(w, c.action), shown(w, c.path));
    } else {
      rows.push_back(paint(p.muted, "  no file changes reported"));
    }
  }
  return rows;
}

FooterText reviewFooter(const Wizard& w) {
  int notReady = 0;
  for (const auto& plan : w.plans)
    if (plan.err) ++notReady;
  std::string text;
  if (notReady > 0) {
    // all distinguishes every plan failing from only some failing; both forms pick singular or
    // plural from the count.
    bool all = notReady == static_cast<int>(w.plans.size());
    text =
        all ? (notReady == 1 ? "The tool is not ready and will fail."
                             : "No tool is ready: all " + std::to_string(notReady) + " will fail.")
            : std::to_string(notReady) + (notReady == 1 ? " tool is" : " tools are") +
                  " not ready and will fail; the others go ahead.";
  }
  // The warning follows the count after a space. The whole footer is in danger colour when any
  // tool is not ready, otherwise in warning colour.
  if (!w.warning.empty()) text += (text.empty() ? "" : " ") + shown(w, w.warning);
  return {text, notReady > 0 ? theme().danger : theme().warning};
}

Cmd reviewKey(Wizard& w, const std::string& key) {
  // Any key clears a leftover message, so it never outlives the next key.
  w.message.clear();
  if (key == "esc" || key == "backspace") return reviewBack(w);
  if (key == "?") {
    w.help = true;
  } else if (key == "tab" || key == "shift+tab" || isLeft(key) || isRight(key)) {
    // With only two buttons, each switching key toggles between them whatever its direction.
    w.back = !w.back;
  } else if (key == "enter") {
    if (w.back) return reviewBack(w);
    if (!armed(w)) {
      // Pressed before Review could be read (or held down): wait for a fresh press.
      w.armedAt = std::chrono::steady_clock::now() + w.opts.arm;
      return Cmd{};
    }
    return startApply(w);
  } else {
    scrollDetailsByKey(w, key);
  }
  return Cmd{};
}

Cmd clickReview(Wizard& w, const Hitbox& h) {
  if (h.action == hitBack) return reviewBack(w);
  // A click on the apply button before arming is ignored without pushing the arming time forward.
  if (!armed(w)) return Cmd{};
  return startApply(w);
}

Content reviewContent(const Wizard& w, const Geometry& g) {
  Content c;
  listLines(w, g, "Review changes", reviewRows(w), c);
  c.buttons = button("Back", w.back, false) + "  " +
              button(w.opts.remove ? "Remove" : "Install", !w.back, true);
  c.help = "←→ switch   enter confirm   esc back   ↑↓ scroll   ? help";
  c.keys = {"←→ tab switch buttons", "enter confirm",       "esc backspace back", "↑↓ scroll",
            "pgup pgdown page",      "home end top/bottom", "ctrl+c quit",        "ctrl+l redraw",
            "? close this list"};
  return c;
}

}  // namespace wizard
