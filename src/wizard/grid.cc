// The Tools and Extras screens, the grid and option operations, the keys of
// the steps without text input, the mouse, and scrolling.
#include "wizard/grid.h"

#include <algorithm>

#include "term/width.h"
#include "wizard/keystep.h"
#include "wizard/results.h"

namespace wizard {

int clamp(int v, int lo, int hi) { return std::max(std::min(v, hi), lo); }

namespace {

int toolCount(const wizard& w) { return static_cast<int>(w.tools.size()); }

int detailRows(const wizard& w) {
  if (w.step == stepReview) return static_cast<int>(reviewRows(w).size());
  return static_cast<int>(resultRows(w).size());
}

bool isUp(const std::string& k) { return k == "up" || k == "k"; }
bool isDown(const std::string& k) { return k == "down" || k == "j"; }
bool isLeft(const std::string& k) { return k == "left" || k == "h"; }
bool isRight(const std::string& k) { return k == "right" || k == "l"; }

}  // namespace

bool cellAllowed(const wizard& w, int index, int column) {
  if (index < 0 || index >= toolCount(w)) return false;
  if (w.opts.remove || column == 1) return true;
  return w.tools[static_cast<size_t>(index)].Kind == targets::KindModels;
}

bool cell(const wizard& w, int index, int column) {
  if (index < 0 || index >= toolCount(w)) return false;
  if (column == 1 && !w.opts.remove) return w.web[static_cast<size_t>(index)];
  return w.models[static_cast<size_t>(index)];
}

void toggleCell(wizard& w, int index, int column) {
  if (w.opts.remove) column = 0;
  if (!cellAllowed(w, index, column)) {
    w.message = "This tool takes only the Web MCP, models are added by hand.";
    return;
  }
  auto i = static_cast<size_t>(index);
  if (column == 1)
    w.web[i] = !w.web[i];
  else
    w.models[i] = !w.models[i];
  w.message.clear();
}

void toggleDetected(wizard& w) {
  bool install = !w.opts.remove;
  auto considered = [&](size_t i) { return !install || w.tools[i].found; };
  bool allOn = true;
  for (size_t i = 0; i < w.tools.size(); ++i) {
    if (!considered(i)) continue;
    bool modelsOn = w.models[i] || !cellAllowed(w, static_cast<int>(i), 0);
    if (!modelsOn || (install && !w.web[i])) allOn = false;
  }
  for (size_t i = 0; i < w.tools.size(); ++i) {
    if (!considered(i)) continue;
    if (allOn) {
      w.models[i] = false;
      if (install) w.web[i] = false;
    } else {
      w.models[i] = cellAllowed(w, static_cast<int>(i), 0);
      if (install) w.web[i] = true;
    }
  }
  w.message.clear();
}

void toggleOption(wizard& w, int row) {
  if (row < 0 || row >= kExtraCount) return;
  bool& flag = w.choices.*(extraOptions[static_cast<size_t>(row)].flag);
  flag = !flag;
  w.message.clear();
}

void keepToolVisible(wizard& w) {
  int n = toolCount(w);
  int c = std::min(w.toolCursor, n - 1);
  int cap = toolCapacity(w);
  if (w.toolTop > c) w.toolTop = c;
  if (c >= w.toolTop + cap) w.toolTop = c - cap + 1;
  w.toolTop = std::max(std::min(w.toolTop, n - cap), 0);
}

void scrollDetails(wizard& w, int delta) {
  if (w.step != stepReview && w.step != stepApply) return;
  w.detailTop = clamp(w.detailTop + delta, 0, detailRows(w) - detailCapacity(w));
}

std::string cellView(const wizard& w, int index, int column) {
  const palette& p = theme();
  if (!cellAllowed(w, index, column)) return paint(p.dim, " - ");
  bool on = cell(w, index, column);
  if (w.toolCursor == index && (w.opts.remove || w.column == column)) {
    Style s = p.accent;
    s.bold = true;
    s.reverse = true;
    return Render(s, on ? "[x]" : "[ ]");
  }
  return checkbox(on);
}

Cmd keyNav(wizard& w, const std::string& key) {
  switch (w.step) {
    case stepTools:
    case stepExtras: {
      bool tools = w.step == stepTools;
      if (key == "q" || key == "esc") return Quit();
      if (key == "?") {
        w.help = !w.help;
      } else if (isUp(key) || isDown(key)) {
        int d = isUp(key) ? -1 : 1;
        if (tools) {
          w.toolCursor = clamp(w.toolCursor + d, 0, toolCount(w));
          keepToolVisible(w);
        } else {
          w.optionCursor = clamp(w.optionCursor + d, 0, kExtraCount);
        }
      } else if (isLeft(key) || isRight(key)) {
        if (tools && !w.opts.remove) w.column = isLeft(key) ? 0 : 1;
      } else if (key == " ") {
        if (tools) {
          if (w.toolCursor == toolCount(w)) return advance(w);
          toggleCell(w, w.toolCursor, w.column);
        } else {
          if (w.optionCursor == kExtraCount) return advance(w);
          toggleOption(w, w.optionCursor);
        }
      } else if (key == "a") {
        if (tools) {
          toggleDetected(w);
        } else {
          for (const auto& o : extraOptions) w.choices.*(o.flag) = true;
          w.message.clear();
        }
      } else if (key == "enter") {
        return advance(w);
      } else if (key == "backspace" && !tools) {
        w.step = stepTools;
        w.message.clear();
      }
      return Cmd{};
    }
    case stepReview:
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
    case stepApply:
      if (key == "enter" || key == "q" || key == "esc") return w.complete ? Quit() : Cmd{};
      if (isUp(key) || isDown(key)) scrollDetails(w, isUp(key) ? -1 : 1);
      return Cmd{};
    case stepKeys:
      return Cmd{};
  }
  return Cmd{};
}

Cmd mouse(wizard& w, const MouseMsg& m) {
  if (m.button == MouseButton::Left && m.action == MouseAction::Press) {
    frame f = draw(w);
    for (const hitbox& h : f.hits) {
      if (h.y != m.y || m.x < h.x || m.x >= h.x + h.width) continue;
      switch (h.action) {
        case hitCell:
          w.toolCursor = h.index / 2;
          w.column = h.index % 2;
          toggleCell(w, w.toolCursor, w.column);
          continue;
        case hitOption:
          w.optionCursor = h.index;
          toggleOption(w, h.index);
          continue;
        case hitNext:
          return advance(w);
        case hitBack:
          return reviewBack(w);
        case hitApply:
          return startApply(w);
        case hitField:
          if (h.index == fieldCancel) {
            closeKeys(w);
            return Cmd{};
          }
          if (w.working) return Cmd{};
          if (h.index == fieldSame) {
            w.same = !w.same;
            w.message.clear();
            return setFocus(w, fieldSame);
          }
          if (h.index == fieldContinue) return checkKeys(w);
          return setFocus(w, static_cast<field>(h.index));
      }
    }
    return Cmd{};
  }
  if (m.action == MouseAction::Press &&
      (m.button == MouseButton::WheelUp || m.button == MouseButton::WheelDown)) {
    int amount = m.button == MouseButton::WheelUp ? -3 : 3;
    switch (w.step) {
      case stepTools: {
        int cap = toolCapacity(w);
        w.toolTop = clamp(w.toolTop + amount, 0, toolCount(w) - cap);
        w.toolCursor = std::max(w.toolCursor, w.toolTop);
        w.toolCursor = std::min(w.toolCursor, w.toolTop + cap - 1);
        w.toolCursor = std::max(w.toolCursor, 0);
        break;
      }
      case stepExtras:
        w.optionCursor = clamp(w.optionCursor + amount / 3, 0, kExtraCount);
        break;
      case stepReview:
      case stepApply:
        scrollDetails(w, amount);
        break;
      case stepKeys:
        break;
    }
  }
  return Cmd{};
}

content toolsContent(const wizard& w, const geometry& g) {
  const palette& p = theme();
  content c;
  int n = g.span - 6;
  bool install = !w.opts.remove;
  std::string title = install ? "Pick your coding tools" : "Pick tools to remove Harrowind from";
  std::string label = install ? "Models  Web MCP" : "Remove";
  int L = Width(label);
  c.lines.push_back(twoCols(paint(p.bright, title, true), paint(p.dim, label), n));
  c.lines.push_back("");
  int count = toolCount(w);
  int cap = toolCapacity(w);
  if (count == 0)
    c.lines.push_back(paint(p.muted, "No supported tools are registered in this build."));
  for (int i = w.toolTop; i < w.toolTop + cap && i < count; ++i) {
    const tool& t = w.tools[static_cast<size_t>(i)];
    int y = g.top + 1 + static_cast<int>(c.lines.size());
    std::string name = shown(w, t.Name);
    std::string left =
        marker(w.toolCursor == i) +
        (t.found ? paint(p.bright, name) : paint(p.dim, name) + paint(p.dim, " (not found)"));
    std::string right = install ? "  " + cellView(w, i, 0) + "     " + cellView(w, i, 1) + " "
                                : "  " + cellView(w, i, 0);
    c.lines.push_back(twoCols(left, fill(right, L), n));
    int x0 = g.left + 3;
    if (install) {
      c.hits.push_back(hitbox{x0, y, g.span - L, hitCell, i * 2});
      c.hits.push_back(hitbox{g.left + g.span - L + 3, y, L - 6, hitCell, i * 2 + 1});
    } else {
      c.hits.push_back(hitbox{x0, y, n, hitCell, i * 2});
    }
  }
  if (cap < count) {
    c.lines.push_back("");
    c.lines.push_back(paint(p.dim, std::to_string(w.toolTop + 1) + "–" +
                                       std::to_string(std::min(w.toolTop + cap, count)) + " of " +
                                       std::to_string(count) + " tools"));
  }
  chosen sel = selection(w);
  if (install &&
      std::any_of(sel.tools.begin(), sel.tools.end(), [](const tool& t) { return !t.found; })) {
    c.footer = "Not found? The config is written now and works once you install the tool.";
    c.footerStyle = p.dim;
  }
  if (count > 0) c.buttons = button("Continue", w.toolCursor == count, !sel.tools.empty());
  c.help = install
               ? "↑↓ move   ←→ column   space toggle   a detected   enter next   q quit   ? help"
               : "↑↓ move   space toggle   a all   enter next   q quit   ? help";
  c.extraHelp = "Web MCP adds the Harrowind Web Engine. Click a box to toggle it.";
  return c;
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
