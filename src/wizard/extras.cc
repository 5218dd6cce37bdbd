// The Extras step: options, keys, mouse and screen.
#include "wizard/extras.h"

#include <algorithm>

#include "term/width.h"

namespace wizard {

void toggleOption(wizard& w, int row) {
  if (row < 0 || row >= kExtraCount) return;
  bool& flag = w.choices.*(extraOptions[static_cast<size_t>(row)].flag);
  flag = !flag;
  w.message.clear();
}

Cmd extrasKey(wizard& w, const std::string& key) {
  if (key == "q" || key == "esc") return Quit();
  if (key == "?") {
    w.help = !w.help;
  } else if (isUp(key) || isDown(key)) {
    w.optionCursor = clamp(w.optionCursor + (isUp(key) ? -1 : 1), 0, kExtraCount);
  } else if (key == " ") {
    if (w.optionCursor == kExtraCount) return advance(w);
    toggleOption(w, w.optionCursor);
  } else if (key == "a") {
    for (const auto& o : extraOptions) w.choices.*(o.flag) = true;
    w.message.clear();
  } else if (key == "enter") {
    return advance(w);
  } else if (key == "backspace") {
    w.step = stepTools;
    w.message.clear();
  }
  return Cmd{};
}

void clickOption(wizard& w, const hitbox& h) {
  w.optionCursor = h.index;
  toggleOption(w, h.index);
}

void extrasWheel(wizard& w, int amount) {
  w.optionCursor = clamp(w.optionCursor + amount / 3, 0, kExtraCount);
}

content extrasContent(const wizard& w, const geometry& g) {
  const palette& p = theme();
  content c;
  int n = g.span - 6;
  c.lines.push_back(paint(p.bright, "Extras", true));
  c.lines.push_back("");
  for (int r = 0; r < kExtraCount; ++r) {
    const extraOption& o = extraOptions[static_cast<size_t>(r)];
    int y = g.top + 1 + static_cast<int>(c.lines.size());
    c.lines.push_back(marker(w.optionCursor == r) + checkbox(w.choices.*(o.flag)) + " " +
                      paint(p.bright, o.title));
    c.hits.push_back(hitbox{g.left + 3, y, n, hitOption, r});
    for (const auto& line : WrapWords(o.summary, std::max(1, g.span - 12)))
      c.lines.push_back("      " + paint(p.dim, line));
  }
  c.lines.push_back("");
  c.lines.push_back(paint(p.dim, "You can also run setup with --update at any time."));
  c.buttons = button("Continue", w.optionCursor == kExtraCount, true);
  c.help = "↑↓ move   space toggle   enter next   backspace back   q quit   ? help";
  c.extraHelp = "Click a row to toggle it.";
  return c;
}

}  // namespace wizard
