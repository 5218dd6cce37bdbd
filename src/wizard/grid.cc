// The Tools step: grid operations, keys, mouse and screen.
#include "wizard/grid.h"

#include <algorithm>

#include "term/width.h"

namespace wizard {

namespace {

int toolCount(const Wizard& w) { return static_cast<int>(w.tools.size()); }

}  // namespace

// Column 0 is Models, column 1 Web MCP; when removing, every tool in range is allowed, whatever
// the column.
bool cellAllowed(const Wizard& w, int index, int column) {
  if (index < 0 || index >= toolCount(w)) return false;
  if (w.opts.remove || column == 1) return true;
  return w.tools[static_cast<size_t>(index)].row.kind == targets::KindModels;
}

bool cell(const Wizard& w, int index, int column) {
  if (index < 0 || index >= toolCount(w)) return false;
  // When removing, models is the one flag a row has, so both columns read it.
  if (column == 1 && !w.opts.remove) return w.web[static_cast<size_t>(index)];
  return w.models[static_cast<size_t>(index)];
}

void toggleCell(Wizard& w, int index, int column) {
  // Removal shows a single box backed by models, so any column is treated as column 0.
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

void toggleDetected(Wizard& w) {
  bool install = !w.opts.remove;
  // When installing only found tools take part; when removing, all of them.
  auto considered = [&](size_t i) { return !install || w.tools[i].found; };
  bool allOn = true;
  for (size_t i = 0; i < w.tools.size(); ++i) {
    if (!considered(i)) continue;
    // A tool that cannot take models counts as on in that column, so a web-only tool with Web MCP
    // ticked counts as fully on.
    bool modelsOn = w.models[i] || !cellAllowed(w, static_cast<int>(i), 0);
    if (!modelsOn || (install && !w.web[i])) allOn = false;
  }
  for (size_t i = 0; i < w.tools.size(); ++i) {
    if (!considered(i)) continue;
    if (allOn) {
      w.models[i] = false;
      if (install) w.web[i] = false;
    } else {
      // Turning on ticks Models only where allowed, so web-only tools keep that column empty.
      w.models[i] = cellAllowed(w, static_cast<int>(i), 0);
      if (install) w.web[i] = true;
    }
  }
  w.message.clear();
}

int cursorColumn(const Wizard& w) {
  if (w.opts.remove || cellAllowed(w, w.toolCursor, w.column)) return w.column;
  // 1 - column swaps 0 and 1: column 0 on a web-only tool gives 1.
  return 1 - w.column;
}

void keepToolVisible(Wizard& w) {
  int n = toolCount(w);
  // A cursor on Continue (equal to n) is treated as the last tool, so the end of the list is
  // shown.
  int c = std::min(w.toolCursor, n - 1);
  int cap = toolCapacity(w);
  if (w.toolTop > c) w.toolTop = c;
  if (c >= w.toolTop + cap) w.toolTop = c - cap + 1;
  // Keeps the window full and never negative: with 10 tools, 4 visible rows and the cursor on 9,
  // toolTop becomes 6.
  w.toolTop = std::max(std::min(w.toolTop, n - cap), 0);
}

std::string cellView(const Wizard& w, int index, int column) {
  const Palette& p = theme();
  // A disallowed cell still takes three cells, as a dim dash.
  if (!cellAllowed(w, index, column)) return paint(p.dim, " - ");
  bool on = cell(w, index, column);
  // When removing, the single box is focused whatever column is stored.
  if (w.toolCursor == index && (w.opts.remove || cursorColumn(w) == column)) {
    Style s = p.accent;
    s.bold = true;
    s.reverse = true;
    // Without colour the focused cell has its own brackets.
    if (colourless()) return Render(s, on ? ">x<" : "> <");
    return Render(s, on ? "[x]" : "[ ]");
  }
  return checkbox(on);
}

Cmd toolsKey(Wizard& w, const std::string& key) {
  // A message answers the key before; the next key starts afresh.
  w.message.clear();
  int count = toolCount(w);
  if (key == "q" || key == "esc") return Quit();
  if (key == "?") {
    w.help = !w.help;
  } else if (isUp(key) || isDown(key)) {
    // count, one past the last tool, is the Continue button.
    w.toolCursor = clamp(w.toolCursor + (isUp(key) ? -1 : 1), 0, count);
    keepToolVisible(w);
  } else if (key == "pgup" || key == "pgdown") {
    int page = toolCapacity(w);
    // A page is the number of visible rows; the clamp stops at the first tool or at Continue.
    w.toolCursor = clamp(w.toolCursor + (key == "pgup" ? -page : page), 0, count);
    keepToolVisible(w);
  } else if (key == "home" || key == "end") {
    // end goes to Continue rather than to the last tool.
    w.toolCursor = key == "home" ? 0 : count;
    keepToolVisible(w);
  } else if (isLeft(key) || isRight(key)) {
    // Removal has one column, so the stored column is left as it is.
    if (!w.opts.remove) w.column = isLeft(key) ? 0 : 1;
  } else if (key == " ") {
    // Space on Continue advances like enter.
    if (w.toolCursor == count) return advance(w);
    toggleCell(w, w.toolCursor, cursorColumn(w));
  } else if (key == "a") {
    bool anyFound =
        std::any_of(w.tools.begin(), w.tools.end(), [](const Selection& t) { return t.found; });
    // When installing, toggleDetected considers only found tools and would do nothing with none
    // found, so the message answers instead.
    if (!w.opts.remove && !anyFound)
      w.message = "No tools were found on this computer; pick them one by one.";
    else
      toggleDetected(w);
  } else if (key == "enter") {
    return advance(w);
  }
  return Cmd{};
}

void clickCell(Wizard& w, const Hitbox& h) {
  // A cell's index is tool * 2 + column (see toolsContent), so division and remainder recover
  // both.
  w.toolCursor = h.index / 2;
  w.column = h.index % 2;
  toggleCell(w, w.toolCursor, w.column);
}

void clickRow(Wizard& w, const Hitbox& h) {
  if (h.index < 0 || h.index >= toolCount(w)) return;
  w.toolCursor = h.index;
  auto i = static_cast<size_t>(h.index);
  if (w.opts.remove) {
    w.models[i] = !w.models[i];
  } else {
    bool modelsOk = cellAllowed(w, h.index, 0);
    // A row counts as fully on when Web MCP is on and Models is on or not allowed; a click on a
    // full row clears it, otherwise it ticks Web MCP and Models where allowed.
    bool allOn = (!modelsOk || w.models[i]) && w.web[i];
    w.models[i] = modelsOk && !allOn;
    w.web[i] = !allOn;
  }
  w.message.clear();
}

FooterText toolsFooter(const Wizard& w) {
  if (w.opts.remove) return {};
  Chosen sel = selection(w);
  // The note appears as soon as any chosen tool was not detected.
  if (std::any_of(sel.tools.begin(), sel.tools.end(), [](const Selection& t) { return !t.found; }))
    return {"Not found? The config is written now and works once you install the tool.",
            theme().dim};
  return {};
}

void toolsWheel(Wizard& w, int amount) {
  int cap = toolCapacity(w);
  // Scrolls first, then pulls the cursor into the visible rows toolTop up to toolTop + cap - 1;
  // the last max keeps it from going negative.
  w.toolTop = clamp(w.toolTop + amount, 0, toolCount(w) - cap);
  w.toolCursor = std::max(w.toolCursor, w.toolTop);
  w.toolCursor = std::min(w.toolCursor, w.toolTop + cap - 1);
  w.toolCursor = std::max(w.toolCursor, 0);
}

Content toolsContent(const Wizard& w, const Geometry& g) {
  const Palette& p = theme();
  Content c;
  int n = g.span - 6;
  bool install = !w.opts.remove;
  std::string title = install ? "Pick your coding tools" : "Pick tools to remove Harrowind from";
  std::string label = install ? "Models  Web MCP" : "Remove";
  // L is the label's width; each row's boxes are filled to L so they line up under it.
  int L = Width(label);
  // Title and label share a row only with at least one space between them.
  if (Width(title) + 1 + L <= n) {
    c.lines.push_back(twoCols(paint(p.bright, title, true), paint(p.dim, label), n));
    c.lines.push_back("");
  } else {
    // Too narrow for both on one line: the column label takes the empty line.
    for (const auto& l : WrapWords(title, n)) c.lines.push_back(paint(p.bright, l, true));
    // The label goes flush right on the row that would otherwise stay empty.
    c.lines.push_back(std::string(static_cast<size_t>(std::max(0, n - L)), ' ') +
                      paint(p.dim, label));
  }
  int count = toolCount(w);
  int cap = toolCapacity(w);
  if (count == 0)
    c.lines.push_back(paint(p.muted, "No supported tools are registered in this build."));
  for (int i = w.toolTop; i < w.toolTop + cap && i < count; ++i) {
    const Selection& t = w.tools[static_cast<size_t>(i)];
    int y = g.top + 1 + static_cast<int>(c.lines.size());
    std::string name = shown(w, t.row.name);
    std::string left =
        marker(w.toolCursor == i) +
        (t.found ? paint(p.bright, name) : paint(p.dim, name) + paint(p.dim, " (not found)"));
    // On a narrow panel the name keeps its room; the dim colour still tells
    // that the tool was not found.
    if (!t.found && Width(left) > n - L - 1) left = marker(w.toolCursor == i) + paint(p.dim, name);
    // Two spaces, a three-cell box, five spaces, a box and a space make 14 cells, which fill()
    // pads to L.
    std::string right = install ? "  " + cellView(w, i, 0) + "     " + cellView(w, i, 1) + " "
                                : "  " + cellView(w, i, 0);
    c.lines.push_back(twoCols(left, fill(right, L), n));
    int x0 = g.left + 3;
    if (install) {
      // The name toggles the row; each box, its own cell.
      int cells = x0 + n - L;
      c.hits.push_back(Hitbox{x0, y, n - L, hitRow, i});
      // The first 7 cells of the box area hit Models (index i * 2), the rest Web MCP (i * 2 + 1).
      c.hits.push_back(Hitbox{cells, y, 7, hitCell, i * 2});
      c.hits.push_back(Hitbox{cells + 7, y, L - 7, hitCell, i * 2 + 1});
    } else {
      // When removing, the whole row is one hit on column 0.
      c.hits.push_back(Hitbox{x0, y, n, hitCell, i * 2});
    }
  }
  // A position line shows only when the list scrolls: toolTop 4, 4 rows, 12 tools gives "5–8 of 12
  // tools".
  if (cap < count) {
    c.lines.push_back("");
    c.lines.push_back(paint(p.dim, std::to_string(w.toolTop + 1) + "–" +
                                       std::to_string(std::min(w.toolTop + cap, count)) + " of " +
                                       std::to_string(count) + " tools"));
  }
  Chosen sel = selection(w);
  // Continue is focused when the cursor equals count; its third argument follows whether anything
  // is chosen. An empty list gets no button.
  if (count > 0) c.buttons = button("Continue", w.toolCursor == count, !sel.tools.empty());
  if (install) {
    c.help = "↑↓ move   ←→ column   space toggle   a detected   enter next   q/esc quit   ? help";
    c.keys = {"↑↓ move",          "pgup pgdown page",     "home end first/last",
              "←→ column",        "space toggle the box", "a all found tools on/off",
              "enter next",       "q or esc quit",        "ctrl+l redraw",
              "? close this list"};
    c.extraHelp =
        "Web MCP adds the Harrowind Web Engine. Click a box to toggle it, or a name for its "
        "whole row.";
  } else {
    c.help = "↑↓ move   space toggle   a all   enter next   q/esc quit   ? help";
    c.keys = {"↑↓ move",       "pgup pgdown page", "home end first/last",
              "space toggle",  "a all on/off",     "enter next",
              "q or esc quit", "ctrl+l redraw",    "? close this list"};
    c.extraHelp = "Click a row to toggle it.";
  }
  return c;
}

}  // namespace wizard
