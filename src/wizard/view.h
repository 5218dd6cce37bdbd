// The wizard's look: the palette, the logo, the small rendering helpers that
// every screen shares, the screen geometry, the scrolled detail list of the
// Review and Install screens, and the frame of every screen (header, step
// sidebar, panel, buttons, footer and help rows). What goes inside the panel
// comes from each step's own file.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "term/canvas.h"
#include "term/style.h"
#include "wizard/wizard.h"

namespace wizard {

// What a click on a region does. A hitbox's index is tool * 2 + column for a
// grid cell, the row for an option, the field for a key dialog element, else 0.
enum HitAction : int {
  hitCell = 0,    // a cell of the tool grid
  hitOption = 1,  // an Extras option row
  hitNext = 2,    // Continue of the Tools and Extras steps
  hitBack = 3,    // Back of the Review step
  hitApply = 4,   // Install or Remove of the Review step
  hitField = 5,   // an input row, the same-key row or a button of the key dialog
  hitRow = 6,     // a tool's name: every box of its row; index is the tool
  hitExit = 7,    // Exit of the results
};

// The seven text styles; the wizard uses nothing else for text colour.
struct Palette {
  Style bright;      // titles, names, input text
  Style muted;       // secondary text
  Style dim;         // rules, counters, help lines
  Style accent;      // logo, cursor marker, current step, focused buttons
  Style accentDeep;  // brackets of the focused key input
  Style danger;      // errors
  Style success;     // check marks and "done"
  Style warning;     // warnings: set apart from help text, milder than errors
};

// Returns the palette, made once on first use.
const Palette& theme();

// Returns a style whose only property is the foreground colour hex.
Style tint(std::string_view hex);

// Returns text rendered in s, made bold (and reverse, underlined) as asked.
std::string paint(const Style& s, std::string_view text, bool bold = false);

// Returns true iff the terminal shows no colour (TERM=dumb or NO_COLOR), so
// that focus and state must show in the characters themselves.
bool colourless();

// Returns the logo glyphs: five rows of "#" (ink) and "." per letter.
const std::map<char, std::array<std::string, 5>>& glyphs();

// Returns the word drawn with half-block characters in three lines. Every
// letter of the word must have a glyph.
std::array<std::string, 3> logo(std::string_view word);

// Returns the logo of "HARROWIND", made once on first use.
const std::array<std::string, 3>& logoLines();

// Returns a three-cell checkbox: "[x]" with an accent x when on, "[ ]" when off.
std::string checkbox(bool on);

// Returns a button: "[ label ]" in reversed bold accent when focused, else in
// bold accent when primary, in muted otherwise. Without colour only the
// focused button has brackets ("  label  " otherwise), so focus shows.
std::string button(std::string_view label, bool focused, bool primary);

// Returns the two-cell cursor marker before a row.
std::string marker(bool on);

// Returns the text word-wrapped to n cells (at least 1), each line in danger.
std::vector<std::string> errorLines(std::string_view text, int n);

// The screen geometry.
struct Geometry {
  int left = 0;       // column of the panel's left border
  int span = 0;       // panel width, borders included
  int top = 0;        // row of the panel's top border (height of the header)
  int sidebar = 0;    // width of the step sidebar; 0 when none is shown
  bool tall = false;  // the big logo header is used
};

// The height from which the big logo header is used.
inline constexpr int kTallHeight = 30;

// Returns the geometry for the wizard's width and height.
Geometry layout(const Wizard& w);

// Returns true iff the terminal is below 38x17, where only the notice to
// resize is drawn.
bool tooSmall(const Wizard& w);

// Returns the panel width (layout().span).
int panelWidth(const Wizard& w);

// Returns how many tool rows fit (at least 1).
int toolCapacity(const Wizard& w);

// Returns how many Review or Install rows fit (at least 1).
int detailCapacity(const Wizard& w);

// What a step puts into the frame: the panel lines and their hits, the
// button string, the help line (hints three spaces apart), every key of the
// step for the key list that "?" opens, and a sentence shown under that list.
// Empty strings stand for none. The footer comes from footerOf().
struct Content {
  std::vector<std::string> lines;
  std::vector<Hitbox> hits;
  std::string buttons;
  std::string help;
  std::vector<std::string> keys;
  std::string extraHelp;
};

// Returns how many rows the footer takes beyond the three free rows above the
// buttons; the panel gives them up.
int footerExtra(const Wizard& w);

// Dims the rows of f above `row` and clears the rest, for a dialog drawn from
// `row` down; the frame's hits are dropped.
void backdrop(Frame& f, int row);

// Returns v limited to hi, then raised to lo (lo wins when hi < lo).
int clamp(int v, int lo, int hi);

// Scrolls the Review or Install list by delta rows (0 only repairs the
// position); does nothing in other steps.
void scrollDetails(Wizard& w, int delta);

// Scrolls the Review or Install list for a moving key (up and down a row,
// page up and down a panel, home and end to either end). Returns true iff key
// is one of them.
bool scrollDetailsByKey(Wizard& w, const std::string& key);

// Appends to rows the path under its label, broken at any character into
// rows that fit the panel and aligned under the path's first character.
void appendPath(const Wizard& w, std::vector<std::string>& rows, const std::string& label,
                const std::string& path);

// Appends text to rows word-wrapped inside the panel: the first row after
// `lead` (already styled) with the room left beside it, every further row
// indented by `indent` spaces. A word wider than a row (a path or an address)
// is broken anywhere; an address keeps linking to the whole address on every
// row when the terminal understands hyperlinks.
void appendWrapped(const Wizard& w, std::vector<std::string>& rows, const std::string& lead,
                   std::string_view text, const Style& style, int indent);

// Fills c with a list screen's title line (with the window position when the
// rows do not all fit), an empty line and the visible window of rows.
void listLines(const Wizard& w, const Geometry& g, const std::string& title,
               const std::vector<std::string>& rows, Content& c);

// Returns a help line of hints separated by three spaces fit to n cells: the
// hints closer together, then the least needed hints dropped whole (moving
// and column keys and "a" before "enter", "q quit" and "? help") until it
// fits; cut with "…" only as a last resort.
std::string fitHelp(std::string_view help, int n);

// Returns the hints joined three spaces apart and packed into lines of at
// most n cells; a hint wider than a line is word-wrapped.
std::vector<std::string> packHints(const std::vector<std::string>& hints, int n);

// Returns the frame of the current screen with its clickable regions.
Frame draw(const Wizard& w);

// Draw the header (logo or title line, step indicator, rule) and the step
// sidebar into f.
void drawHeader(const Wizard& w, const Geometry& g, Frame& f);
void drawSidebar(const Wizard& w, const Geometry& g, Frame& f);

}  // namespace wizard
