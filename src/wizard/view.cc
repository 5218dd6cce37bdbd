// Drawing the wizard: palette, logo, shared helpers, geometry, the detail list
// and the frame of every screen. The panel content of each step comes from its
// own file.
#include "wizard/view.h"

#include <algorithm>
#include <functional>

#include "term/width.h"
#include "wizard/extras.h"
#include "wizard/grid.h"
#include "wizard/keystep.h"
#include "wizard/results.h"
#include "wizard/review.h"

namespace wizard {

const Palette& theme() {
  // Built once on first call; the eight tints fill the Palette's fields in declaration order.
  static const Palette p{
      tint("#f3f4f6"), tint("#9ca3af"), tint("#6b7280"), tint("#d946ef"),
      tint("#c026d3"), tint("#f87171"), tint("#22c55e"), tint("#fbbf24"),
  };
  return p;
}

Style tint(std::string_view hex) { return Fg(hex); }

// bold only adds boldness; passing false keeps whatever s already has.
std::string paint(const Style& s, std::string_view text, bool bold) {
  Style st = s;
  if (bold) st.bold = true;
  return Render(st, text);
}

const std::map<char, std::array<std::string, 5>>& glyphs() {
  static const std::map<char, std::array<std::string, 5>> g = {
      {'A', {".#.", "#.#", "###", "#.#", "#.#"}},
      {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
      {'E', {"###", "#..", "##.", "#..", "###"}},
      {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
      {'I', {"###", ".#.", ".#.", ".#.", "###"}},
      {'N', {"#..#", "##.#", "#.##", "#.##", "#..#"}},
      {'O', {"###", "#.#", "#.#", "#.#", "###"}},
      {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
      {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
      {'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
  };
  return g;
}

// Each glyph is five rows of '#' and '.' cells, and letters are joined by a '.' column. Pairs of
// rows fold into one terminal row with half blocks: rows 0–1 give out[0], rows 2–3 give out[1],
// and row 4 alone gives out[2], which k < 2 guards. A character missing from the map makes at
// throw std::out_of_range.
std::array<std::string, 3> logo(std::string_view word) {
  std::array<std::string, 5> rows;
  bool first = true;
  for (char c : word) {
    const auto& g = glyphs().at(c);
    for (int r = 0; r < 5; ++r) {
      if (!first) rows[r] += '.';
      rows[r] += g[r];
    }
    first = false;
  }
  std::array<std::string, 3> out;
  for (int k = 0; k < 3; ++k) {
    const std::string& up = rows[2 * k];
    for (size_t c = 0; c < up.size(); ++c) {
      bool a = up[c] == '#';
      bool b = k < 2 && rows[2 * k + 1][c] == '#';
      out[k] += a && b ? "█" : a ? "▀" : b ? "▄" : " ";
    }
  }
  return out;
}

const std::array<std::string, 3>& logoLines() {
  static const std::array<std::string, 3> lines = logo("HARROWIND");
  return lines;
}

std::string checkbox(bool on) {
  const Palette& p = theme();
  if (!on) return paint(p.dim, "[ ]");
  return paint(p.dim, "[") + paint(p.accent, "x", true) + paint(p.dim, "]");
}

bool colourless() {
  ColorProfile c = CurrentProfile();
  return c == ColorProfile::Plain || c == ColorProfile::Mono;
}

// A focused button is reverse video. Without colour, an unfocused one swaps its brackets for
// spaces, so the width stays the same and only the focused one shows brackets.
std::string button(std::string_view label, bool focused, bool primary) {
  const Palette& p = theme();
  std::string l(label);
  if (focused) {
    Style s = p.accent;
    s.bold = true;
    s.reverse = true;
    return Render(s, "[ " + l + " ]");
  }
  if (colourless()) return paint(p.muted, "  " + l + "  ");
  if (primary) return paint(p.accent, "[ " + l + " ]", true);
  return paint(p.muted, "[ " + l + " ]");
}

std::string marker(bool on) { return on ? paint(theme().accent, "│") + " " : "  "; }

std::vector<std::string> errorLines(std::string_view text, int n) {
  std::vector<std::string> out;
  for (const auto& line : WrapWords(text, std::max(n, 1)))
    out.push_back(paint(theme().danger, line));
  return out;
}

namespace {

// Returns the width of the widest step indicator of the run.
int widestIndicator(const Wizard& w) {
  // The indicator is the step prefix plus the widest step name, used to test whether it fits
  // beside the logo.
  std::vector<std::string> names = steps(w);
  int widest = 0;
  for (const auto& n : names) widest = std::max(widest, Width(n));
  return Width("Step 1 of " + std::to_string(names.size()) + "  ") + widest;
}

}  // namespace

// From 88 columns a 22-cell sidebar appears and the panel may take W−29 cells, else W−4; either is
// capped at 96. Example: W=120 gives span min(91,96)=91 and left 22+(120−91−22−3)/2+3 = 27, with
// the sidebar at column 2.
Geometry layout(const Wizard& w) {
  Geometry g;
  int W = w.width, H = w.height;
  int space;
  if (W >= 88) {
    g.sidebar = 22;
    space = W - 29;
  } else {
    g.sidebar = 0;
    space = W - 4;
  }
  g.span = std::min(space, 96);
  // The big logo takes four more rows than the title line: only where the
  // list below it still shows a fair part of the tools, and, without a
  // sidebar, where the step indicator fits beside the logo.
  g.tall = H >= kTallHeight && W >= 50 &&
           (g.sidebar > 0 || Width(logoLines()[0]) + 2 + widestIndicator(w) <= g.span);
  g.top = g.tall ? 7 : 3;
  if (g.sidebar > 0)
    g.left = g.sidebar + (W - g.span - g.sidebar - 3) / 2 + 3;
  else
    g.left = (W - g.span) / 2;
  // Very narrow widths would otherwise give a negative left edge.
  g.left = std::max(g.left, 0);
  return g;
}

int panelWidth(const Wizard& w) { return layout(w).span; }

// These limits match the message draw shows below them.
bool tooSmall(const Wizard& w) { return w.width < 38 || w.height < 17; }

int clamp(int v, int lo, int hi) { return std::max(std::min(v, hi), lo); }

int toolCapacity(const Wizard& w) {
  // Rows left for the tool list after the top, the fixed rows around it and any footer overflow.
  // The floor of 1 keeps scroll maths valid. Example: height 30, top 3, no overflow gives 14.
  return std::max(1, w.height - layout(w).top - 13 - footerExtra(w));
}

int detailCapacity(const Wizard& w) {
  return std::max(1, w.height - layout(w).top - 11 - footerExtra(w));
}

FooterText footerOf(const Wizard& w) {
  if (w.step == stepKeys) return {};
  if (!w.message.empty()) return {w.message, theme().danger};
  switch (w.step) {
    case stepTools:
      return toolsFooter(w);
    case stepReview:
      return reviewFooter(w);
    case stepApply:
      return applyFooter(w);
    default:
      return {};
  }
}

// Up to three footer lines fit in the reserved rows; each further line takes one row from the
// lists.
int footerExtra(const Wizard& w) {
  FooterText f = footerOf(w);
  if (f.text.empty()) return 0;
  int lines = static_cast<int>(WrapWords(f.text, layout(w).span).size());
  return std::max(0, lines - 3);
}

void scrollDetails(Wizard& w, int delta) {
  if (w.step != stepReview && w.step != stepApply) return;
  int rows = static_cast<int>(w.step == stepReview ? reviewRows(w).size() : resultRows(w).size());
  // When the list fits, rows − capacity is negative and clamp's lower bound wins, so detailTop
  // stays 0.
  w.detailTop = clamp(w.detailTop + delta, 0, rows - detailCapacity(w));
}

bool scrollDetailsByKey(Wizard& w, const std::string& key) {
  if (isUp(key) || isDown(key)) {
    scrollDetails(w, isUp(key) ? -1 : 1);
  } else if (key == "pgup" || key == "pgdown") {
    scrollDetails(w, key == "pgup" ? -detailCapacity(w) : detailCapacity(w));
  } else if (key == "home" || key == "end") {
    // The large deltas are clamped to the first or last page.
    scrollDetails(w, key == "home" ? -1000000 : 1000000);
  } else {
    return false;
  }
  return true;
}

// The label takes at most a third of the usable width. The path is wrapped by characters into what
// is left, and continuation lines are indented by the prefix's width. Example: panel 60 gives
// labels of at most 18 cells.
void appendPath(const Wizard& w, std::vector<std::string>& rows, const std::string& label,
                const std::string& path) {
  const Palette& p = theme();
  int pw = panelWidth(w);
  int lw = std::max(1, (pw - 6) / 3);
  std::string prefix = "  " + Truncate(label, lw, Ellipsis()) + "  ";
  int prefixWidth = Width(prefix);
  int pathWidth = std::max(1, pw - prefixWidth - 6);
  std::vector<std::string> pieces = WrapChars(path, pathWidth);
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::string lead =
        i == 0 ? paint(p.dim, prefix) : std::string(static_cast<size_t>(prefixWidth), ' ');
    rows.push_back(lead + paint(p.muted, pieces[i]));
  }
}

namespace {

bool isAddress(std::string_view word) {
  return word.starts_with("https://") || word.starts_with("http://");
}

// Returns one piece of text in its style; a piece of an address is underlined
// and, where the terminal allows, a hyperlink to the whole address. Pieces of
// one address share a link id so that the terminal treats them as one link.
std::string piece(const Wizard& w, std::string_view text, const Style& style,
                  std::string_view address) {
  if (address.empty()) return Render(style, text);
  Style s = style;
  s.underline = true;
  std::string shownText = Render(s, text);
  if (!w.opts.hyperlinks) return shownText;
  // Equal addresses hash to equal ids, which ties the wrapped pieces of one address into one OSC 8
  // link ended by BEL.
  std::string id = std::to_string(std::hash<std::string_view>{}(address) % 100000);
  return "\x1b]8;id=hw" + id + ";" + std::string(address) + "\a" + shownText + "\x1b]8;;\a";
}

}  // namespace

void appendWrapped(const Wizard& w, std::vector<std::string>& rows, const std::string& lead,
                   std::string_view text, const Style& style, int indent) {
  // The usable width is the panel minus 6 cells. The first row's room follows the lead, and later
  // rows' room follows the indent.
  int n = panelWidth(w) - 6;
  std::string line = lead;
  int room = std::max(1, n - Width(lead));
  bool fresh = true;  // nothing of the text on this row yet
  auto flush = [&] {
    rows.push_back(line);
    line = std::string(static_cast<size_t>(indent), ' ');
    room = std::max(1, n - indent);
    fresh = true;
  };
  size_t at = 0;
  // Words are split on single spaces, and repeated spaces yield empty words that are skipped.
  // Using <= lets a text ending in a space reach its end and break.
  while (at <= text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) {
      if (end >= text.size()) break;
      continue;
    }
    std::string_view address;
    if (isAddress(word)) {
      address = word;
      // Trailing punctuation is trimmed only from the link target; the shown word keeps it.
      while (!address.empty() && (address.back() == '.' || address.back() == ',' ||
                                  address.back() == ')' || address.back() == ';'))
        address.remove_suffix(1);
    }
    int ww = Width(word);
    int gap = fresh ? 0 : 1;
    if (!fresh && gap + ww > room) flush();
    if (!fresh) {
      line += Render(style, " ");
      --room;
    }
    if (ww <= room) {
      line += piece(w, word, style, address);
      room -= ww;
      fresh = false;
    } else {
      // Too wide for any row: break it anywhere, starting on a fresh row
      // unless this one is still empty.
      if (!fresh) flush();
      // The first piece fills what room the current row has left, and the rest is rewrapped at the
      // full width of a continuation row.
      std::vector<std::string> parts = WrapChars(word, room);
      std::string_view rest = word.substr(parts[0].size());
      parts.resize(1);
      if (!rest.empty())
        for (auto& p : WrapChars(rest, std::max(1, n - indent))) parts.push_back(std::move(p));
      for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) flush();
        line += piece(w, parts[i], style, address);
        room -= Width(parts[i]);
        fresh = false;
      }
    }
    if (end >= text.size()) break;
  }
  // The last line is always pushed, even when it holds only the lead.
  rows.push_back(line);
}

// Shows cap rows from detailTop. The position note appears only when the rows overflow. Example:
// 40 rows, cap 16, top 24 gives "25–40 / 40 ↑".
void listLines(const Wizard& w, const Geometry& g, const std::string& title,
               const std::vector<std::string>& rows, Content& c) {
  const Palette& p = theme();
  int cap = detailCapacity(w);
  int count = static_cast<int>(rows.size());
  std::string pos;
  if (cap < count) {
    int last = std::min(w.detailTop + cap, count);
    // The arrow says where the rest is.
    pos = paint(p.dim, std::to_string(w.detailTop + 1) + "–" + std::to_string(last) + " / " +
                           std::to_string(count) + (last < count ? " ↓" : " ↑"));
  }
  c.lines.push_back(twoCols(paint(p.bright, title, true), pos, g.span - 6));
  c.lines.push_back("");
  for (int i = w.detailTop; i < w.detailTop + cap && i < count; ++i)
    c.lines.push_back(rows[static_cast<size_t>(i)]);
}

void drawHeader(const Wizard& w, const Geometry& g, Frame& f) {
  const Palette& p = theme();
  std::vector<std::string> names = steps(w);
  int pos = stepIndex(w);
  std::string indicator = paint(p.dim, "Step " + std::to_string(pos + 1) + " of " +
                                           std::to_string(names.size()) + "  ") +
                          paint(p.muted, names[static_cast<size_t>(pos)]);
  // The header spans from the sidebar's left edge to the panel's right edge.
  int hx = g.sidebar > 0 ? g.left - g.sidebar - 3 : g.left;
  int hw = g.left + g.span - hx;
  std::string rule;
  for (int i = 0; i < hw; ++i) rule += "┄";
  rule = paint(p.dim, rule);
  if (g.tall) {
    // The logo takes rows 1–3, the tagline row 4 and the rule row 5, which is why a tall layout
    // starts the panel at row 7.
    for (int i = 0; i < 3; ++i) put(f, hx, 1 + i, paint(p.accent, logoLines()[i], true));
    put(f, hx, 4, paint(p.bright, "I N S T A L L E R", true) + paint(p.dim, "  experimental"));
    put(f, hx, 5, rule);
    // With a sidebar the steps are listed there, so the indicator beside the logo is only drawn
    // without one.
    if (g.sidebar == 0) put(f, g.left + g.span - Width(indicator), 3, indicator);
  } else {
    // On a narrow screen the name stands alone rather than be cut.
    std::string title =
        paint(p.accent, "Harrowind", true) + paint(p.dim, "  Installer (experimental)");
    if (Width(title) + 1 + Width(indicator) > hw) title = paint(p.accent, "Harrowind", true);
    put(f, hx, 1, twoCols(title, indicator, hw));
    put(f, hx, 2, rule);
  }
}

void drawSidebar(const Wizard& w, const Geometry& g, Frame& f) {
  if (g.sidebar <= 0) return;
  const Palette& p = theme();
  int sx = g.left - g.sidebar - 3;
  std::vector<std::string> names = steps(w);
  int pos = stepIndex(w);
  int count = static_cast<int>(names.size());
  put(f, sx, g.top, paint(p.dim, "STEPS"));
  for (int i = 0; i < count; ++i) {
    std::string text = std::to_string(i + 1) + "  " + names[static_cast<size_t>(i)];
    std::string row;
    // Marks take precedence in this order on the current step once complete: failure, then missing
    // models, then a check. Earlier steps get a check, the current running step an arrow, and
    // later steps plain text.
    if (i == pos && w.complete && (failures(w) > 0 || w.runErr))
      row = paint(p.danger, "✗ ") + paint(p.muted, text);
    else if (i == pos && w.complete && modelsMissing(w))
      row = paint(p.warning, "! ") + paint(p.muted, text);
    else if (i < pos || (i == pos && w.complete))
      row = paint(p.success, "✓ ") + paint(p.muted, text);
    else if (i == pos)
      row = paint(p.accent, "› " + text, true);
    else
      row = paint(p.dim, "  " + text);
    put(f, sx, g.top + 2 + i, row);
  }
  std::string left;
  // n counts the current step and those after it, so n = 1 means this is the last step.
  int n = count - pos;
  // A failure or warning summary replaces the steps-left line.
  if (w.complete && failures(w) > 0) {
    put(f, sx, g.top + count + 3, paint(p.danger, failedSummary(w)));
    return;
  }
  if (w.complete && w.runErr) {
    put(f, sx, g.top + count + 3, paint(p.danger, "Finished with errors"));
    return;
  }
  if (w.complete && modelsMissing(w)) {
    put(f, sx, g.top + count + 3, paint(p.warning, "No models added"));
    return;
  }
  if (w.complete)
    left = "All done";
  else if (n == 1)
    left = "Last step";
  else if (n == 2)
    left = "1 step left";
  else
    left = std::to_string(n - 1) + " steps left";
  put(f, sx, g.top + count + 3, paint(p.dim, left));
}

namespace {

// Returns the plain text cut to n cells with "…" as the tail, in style s.
std::string cutLine(const Style& s, std::string_view text, int n) {
  return Render(s, Truncate(text, n, Ellipsis()));
}

// Returns how much a hint is needed on a narrow line: lower is kept longer.
int hintRank(std::string_view hint) {
  // The first matching prefix wins. "↑↓ scroll" therefore ranks 0 ahead of the generic "↑↓" at 5.
  // Hints matching nothing rank 5.
  static const struct {
    const char* start;
    int rank;
  } ranks[] = {{"? ", 0}, {"↑↓ scroll", 0}, {"enter", 1}, {"Press enter", 1}, {"ctrl+c", 1},
               {"q", 2},  {"esc", 2},       {"space", 3}, {"backspace", 4},   {"↑↓", 5},
               {"←→", 6}, {"tab", 6},       {"a ", 7}};
  for (const auto& r : ranks)
    if (hint.starts_with(r.start)) return r.rank;
  return 5;
}

std::vector<std::string> splitHints(std::string_view help) {
  std::vector<std::string> items;
  for (size_t at = 0; at <= help.size();) {
    size_t end = help.find("   ", at);
    if (end == std::string_view::npos) end = help.size();
    if (end > at) items.emplace_back(help.substr(at, end - at));
    // The jump past the three-space separator can overshoot the end, which ends the loop; empty
    // items are never kept.
    at = end + 3;
  }
  return items;
}

}  // namespace

// Joins with two spaces instead of three before dropping anything. The >= test picks the rightmost
// hint of the highest rank. Example: "←→ switch", "enter confirm", "esc back", "↑↓ scroll", "?
// help" lose ←→ first, then esc, then enter. Only what still overflows is truncated.
std::string fitHelp(std::string_view help, int n) {
  if (Width(help) <= n) return std::string(help);
  std::vector<std::string> items = splitHints(help);
  auto joined = [&] {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : "  ") + i;
    return out;
  };
  // Closer first, then drop the least needed hints, the rightmost of a rank
  // first.
  while (Width(joined()) > n && items.size() > 1) {
    size_t drop = 0;
    for (size_t i = 0; i < items.size(); ++i)
      if (hintRank(items[i]) >= hintRank(items[drop])) drop = i;
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(drop));
  }
  return Truncate(joined(), n, Ellipsis());
}

std::vector<std::string> packHints(const std::vector<std::string>& hints, int n) {
  n = std::max(n, 1);
  std::vector<std::string> lines;
  std::string line;
  for (const auto& h : hints) {
    // A hint that fits joins the current line after three spaces; otherwise it starts a new line.
    // One wider than n is word-wrapped, and its last part becomes the current line.
    if (!line.empty() && Width(line) + 3 + Width(h) <= n) {
      line += "   " + h;
      continue;
    }
    if (!line.empty()) lines.push_back(line);
    line.clear();
    std::vector<std::string> parts = WrapWords(h, n);
    for (size_t i = 0; i + 1 < parts.size(); ++i) lines.push_back(parts[i]);
    line = parts.back();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void backdrop(Frame& f, int row) {
  const Palette& p = theme();
  // The page steps back; without colour, and wherever the dialog stands, it
  // is cleared so that no piece of it shows around the dialog.
  Style dimmed = p.dim;
  dimmed.dim = true;
  // Lines above row are dimmed after stripping their own styling; lines from row down are emptied.
  for (size_t y = 0; y < f.lines.size(); ++y) {
    std::string& line = f.lines[y];
    line = colourless() || static_cast<int>(y) >= row ? "" : Render(dimmed, StripEscapes(line));
  }
  // Hits are dropped so that clicks cannot reach elements beneath the overlay.
  f.hits.clear();
}

namespace {

// Draws the list of every key of the step over the screen.
void drawKeyList(const Wizard& w, const Content& c, Frame& f) {
  const Palette& p = theme();
  // The list is at most 64 cells wide and 2 narrower than the screen, with 6 cells of padding. It
  // is cut to height − 2 rows and centred vertically.
  int dw = std::min(w.width - 2, 64);
  int dx = (w.width - dw) / 2;
  int cw = dw - 6;
  std::vector<std::string> lines;
  lines.push_back(paint(p.bright, "Keys", true));
  lines.push_back("");
  for (const auto& l : packHints(c.keys, cw)) lines.push_back(paint(p.muted, l));
  if (!c.extraHelp.empty()) {
    lines.push_back("");
    for (const auto& l : WrapWords(c.extraHelp, cw)) lines.push_back(paint(p.dim, l));
  }
  lines.push_back("");
  lines.push_back(paint(p.dim, "Press any key to close this list."));
  int room = std::max(1, w.height - 2);
  if (static_cast<int>(lines.size()) > room) lines.resize(static_cast<size_t>(room));
  int dy = std::max(0, (w.height - static_cast<int>(lines.size()) - 2) / 2);
  backdrop(f, dy);
  box(f, dx, dy, dw, lines, "#121212");
}

}  // namespace

Frame draw(const Wizard& w) {
  Frame f = newFrame(w.height);
  if (tooSmall(w)) {
    if (w.height > 0) f.lines[0] = Truncate("Resize to at least 38×17.", w.width);
    // Say how to leave, unless installing is under way.
    if (w.height > 1 && (w.step != stepApply || w.complete))
      f.lines[1] = Truncate("Press q to quit.", w.width);
    return f;
  }
  const Palette& p = theme();
  Geometry g = layout(w);
  drawHeader(w, g, f);
  drawSidebar(w, g, f);

  Content c;
  switch (w.step) {
    case stepTools:
      c = toolsContent(w, g);
      break;
    case stepExtras:
      c = extrasContent(w, g);
      break;
    case stepKeys:
      // The keys dialog is drawn over the step before it: the extras screen when the run has
      // extras, otherwise the tools screen.
      c = hasExtras(w) ? extrasContent(w, g) : toolsContent(w, g);
      break;
    case stepReview:
      c = reviewContent(w, g);
      break;
    case stepApply:
      c = applyContent(w, g);
      break;
  }

  // The footer wraps into the free rows between the panel and the buttons;
  // a longer one takes rows from the panel. The panel never runs into the
  // rows below it; on a tall screen those rows follow the panel instead of
  // the bottom of the screen.
  FooterText footer = footerOf(w);
  std::vector<std::string> footerLines;
  if (!footer.text.empty()) footerLines = WrapWords(footer.text, g.span);
  // The panel keeps room for 9 chrome rows plus footer overflow. bottom is capped by the height,
  // so on a tall screen with short content, buttons, footer and help follow the panel.
  int extra = std::max(0, static_cast<int>(footerLines.size()) - 3);
  int room = std::max(1, w.height - g.top - 9 - extra);
  if (static_cast<int>(c.lines.size()) > room) c.lines.resize(static_cast<size_t>(room));
  int bottom = std::min(w.height, g.top + static_cast<int>(c.lines.size()) + 9 + extra);

  box(f, g.left, g.top, g.span, c.lines, "#181818");
  // Content hits come first; the button hits are appended after them.
  f.hits = c.hits;

  if (g.sidebar > 0) {
    // The divider runs beside the panel from its top to two rows past its last line.
    int last = g.top + static_cast<int>(c.lines.size()) + 1;
    for (int y = g.top; y <= last; ++y) put(f, g.left - 2, y, paint(p.dim, "│"));
  }

  if (!c.buttons.empty()) {
    int bw = Width(c.buttons);
    int bx = g.left + g.span - bw;
    int by = bottom - 4;
    put(f, bx, by, c.buttons);
    if (w.step == stepReview) {
      // The Back hit ends at Back's width, and the apply hit starts past the two-space gap that
      // reviewContent places between the buttons.
      int backWidth = Width(button("Back", w.back, false));
      f.hits.push_back(Hitbox{bx, by, backWidth, hitBack, 0});
      f.hits.push_back(Hitbox{bx + backWidth + 2, by, bw - backWidth - 2, hitApply, 0});
    } else if (w.step == stepApply) {
      f.hits.push_back(Hitbox{bx, by, bw, hitExit, 0});
    } else {
      f.hits.push_back(Hitbox{bx, by, bw, hitNext, 0});
    }
  }

  int n = static_cast<int>(footerLines.size());
  for (int i = 0; i < n; ++i)
    put(f, g.left, bottom - 5 - (n - 1) + i,
        cutLine(footer.style, footerLines[static_cast<size_t>(i)], g.span));

  if (!c.help.empty()) put(f, g.left, bottom - 2, paint(p.dim, fitHelp(c.help, g.span)));

  // The key dialog is drawn last and takes precedence over the help list.
  if (w.step == stepKeys)
    drawKeys(w, f);
  else if (w.help && !c.keys.empty())
    drawKeyList(w, c, f);
  return f;
}

// Lines are joined by newlines with no trailing one.
std::string View(const Wizard& w) {
  Frame f = draw(w);
  std::string out;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += f.lines[i];
  }
  // A terminal whose locale is not UTF-8 would show box drawing, arrows and
  // the logo's blocks as garbage.
  if (AsciiTerminal()) return ToAscii(out);
  return out;
}

}  // namespace wizard
