// The Extras step: options, keys, mouse and screen.
#include "wizard/extras.h"

#include <algorithm>
#include <vector>

#include "term/width.h"

namespace wizard {

// The list is rebuilt from the current selection on every call, so a change made in the Tools step
// shows here at once; the models flag of the selection gates the auto-update row, and a chosen
// tool that keeps Web MCP gates the services row.
std::vector<int> offeredOptions(const Wizard& w) {
  Chosen sel = selection(w);
  bool web = std::any_of(sel.tools.begin(), sel.tools.end(),
                         [](const Selection& t) { return !t.skipWeb; });
  std::vector<int> rows;
  for (int r = 0; r < kExtraCount; ++r) {
    // flag is a pointer to a bool member of targets::Config, so rows are recognised by which field
    // they switch, not by their place in extraOptions.
    bool targets::Config::* flag = extraOptions[static_cast<size_t>(r)].flag;
    if (flag == &targets::Config::autoUpdate && !sel.models) continue;
    if (flag == &targets::Config::addServices && !web) continue;
    rows.push_back(r);
  }
  return rows;
}

void toggleOption(Wizard& w, int row) {
  if (row < 0 || row >= kExtraCount) return;
  // Flips the field through the member pointer in w.choices.
  bool& flag = w.choices.*(extraOptions[static_cast<size_t>(row)].flag);
  flag = !flag;
  w.message.clear();
}

Cmd extrasKey(Wizard& w, const std::string& key) {
  // optionCursor indexes this offered list, not extraOptions, so rows[optionCursor] maps it back
  // to a table row.
  std::vector<int> rows = offeredOptions(w);
  int count = static_cast<int>(rows.size());
  w.message.clear();
  if (key == "q" || key == "esc") return Quit();
  if (key == "?") {
    w.help = !w.help;
  } else if (isUp(key) || isDown(key)) {
    // The upper bound is count, one past the last row, which is the Continue button: with two
    // offered rows the cursor ranges over 0 to 2.
    w.optionCursor = clamp(w.optionCursor + (isUp(key) ? -1 : 1), 0, count);
  } else if (key == " ") {
    // Space on Continue advances like enter instead of indexing past the end of rows.
    if (w.optionCursor >= count) return advance(w);
    toggleOption(w, rows[static_cast<size_t>(w.optionCursor)]);
  } else if (key == "a") {
    // "a" only turns switches on, and only the offered ones; hidden options keep their value.
    for (int r : rows) w.choices.*(extraOptions[static_cast<size_t>(r)].flag) = true;
    w.message.clear();
  } else if (key == "enter") {
    return advance(w);
  } else if (key == "backspace") {
    w.step = stepTools;
    w.message.clear();
  }
  return Cmd{};
}

void clickOption(Wizard& w, const Hitbox& h) {
  std::vector<int> rows = offeredOptions(w);
  // h.index carries the table row (extrasContent stores r), so it is looked up in the offered list
  // to find the cursor position; a row no longer offered is ignored.
  auto at = std::find(rows.begin(), rows.end(), h.index);
  if (at == rows.end()) return;
  w.optionCursor = static_cast<int>(at - rows.begin());
  toggleOption(w, h.index);
}

void extrasWheel(Wizard& w, int amount) {
  w.optionCursor =
      clamp(w.optionCursor + amount / 3, 0, static_cast<int>(offeredOptions(w).size()));
}

Content extrasContent(const Wizard& w, const Geometry& g) {
  const Palette& p = theme();
  Content c;
  // n is the content width of the panel, its width less the six cells box() spends on borders and
  // spacing.
  int n = g.span - 6;
  std::vector<int> rows = offeredOptions(w);
  int count = static_cast<int>(rows.size());
  c.lines.push_back(paint(p.bright, "Extras", true));
  c.lines.push_back("");
  // Titles and the hint wrap; on a short screen the summaries give up rows
  // (their last kept row ends in "…") so that the panel stays clear of the
  // button and help rows.
  int width = std::max(1, g.span - 12);
  std::vector<std::vector<std::string>> titles, summaries;
  int wanted = 0;
  for (int r : rows) {
    const ExtraOption& o = extraOptions[static_cast<size_t>(r)];
    titles.push_back(WrapWords(o.title, width));
    summaries.push_back(WrapWords(o.summary, width));
    wanted += static_cast<int>(summaries.back().size());
  }
  std::vector<std::string> hint =
      WrapWords("You can also run setup with --update at any time.", std::max(1, n));
  int fixed = 3 + static_cast<int>(hint.size());  // title, two empty lines, hint
  for (const auto& t : titles) fixed += static_cast<int>(t.size());
  // room is what is left for the summaries once the panel top, a fixed reserve of 9 rows and the
  // fixed lines are taken off the screen height.
  int room = w.height - g.top - 9 - fixed;
  // Short of rows, the hint goes first; every summary keeps at least its
  // first row.
  bool hintShown = true;
  if (wanted > room && count > 0) {
    hintShown = false;
    // Dropping the hint also frees the empty line before it.
    room += 1 + static_cast<int>(hint.size());
  }
  if (wanted > room && count > 0) {
    // Rows are shared evenly, at least one each: with room 5 and two options, a four-row summary
    // keeps two.
    size_t each = static_cast<size_t>(std::max(1, room / count));
    for (auto& lines : summaries) {
      if (lines.size() <= each) continue;
      lines.resize(each);
      // Appending " …" before truncating with the ellipsis as tail makes the marker show even when
      // the kept row was already full width.
      lines.back() = Truncate(lines.back() + " " + std::string(Ellipsis()), width, Ellipsis());
    }
  }
  for (int k = 0; k < count; ++k) {
    int r = rows[static_cast<size_t>(k)];
    const ExtraOption& o = extraOptions[static_cast<size_t>(r)];
    const auto& title = titles[static_cast<size_t>(k)];
    for (size_t i = 0; i < title.size(); ++i) {
      // Content line k lands on screen row g.top + 1 + k, below the panel's top border.
      int y = g.top + 1 + static_cast<int>(c.lines.size());
      std::string lead = i == 0 ? marker(w.optionCursor == k) + checkbox(w.choices.*(o.flag)) + " "
                                : std::string(6, ' ');
      c.lines.push_back(lead + paint(p.bright, title[i]));
      // Every title row gets a hit carrying the table row r; summary rows get none.
      c.hits.push_back(Hitbox{g.left + 3, y, n, hitOption, r});
    }
    for (const auto& line : summaries[static_cast<size_t>(k)])
      c.lines.push_back("      " + paint(p.dim, line));
  }
  if (hintShown) {
    c.lines.push_back("");
    for (const auto& line : hint) c.lines.push_back(paint(p.dim, line));
  }
  // Continue is focused when the cursor sits one past the last option.
  c.buttons = button("Continue", w.optionCursor >= count, true);
  c.help = "↑↓ move   space toggle   a all   enter next   backspace back   q/esc quit   ? help";
  c.keys = {"↑↓ move",
            "space toggle",
            "a all on",
            "enter next",
            "backspace back to the tools",
            "q or esc quit",
            "ctrl+l redraw",
            "? close this list"};
  c.extraHelp = "Click a row to toggle it.";
  return c;
}

}  // namespace wizard
