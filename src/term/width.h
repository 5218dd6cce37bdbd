// Display width of terminal text: cells taken by UTF-8 text, with escape
// sequences taking none, wide characters two and combining marks zero.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace term {

// Returns the length in bytes of the escape sequence starting at text[pos]
// (which must be ESC): a CSI sequence up to its final byte, an OSC sequence up
// to BEL or ESC "\\", otherwise ESC and the byte after it. An unfinished
// sequence runs to the end of the text.
size_t EscapeLength(std::string_view text, size_t pos);

// Returns the cells one code point takes: 0 for combining marks, zero-width
// and control characters, 2 for wide and fullwidth characters (CJK, most
// emoji), 1 otherwise.
int RuneWidth(char32_t c);

// Returns the cells the text takes on one row. CSI sequences ("\x1b[...") and
// OSC sequences ("\x1b]...", ended by BEL or ESC "\\") take none; invalid
// UTF-8 bytes count one cell each. A "\n" counts nothing (measure rows apart).
int Width(std::string_view text);

// Returns the first `cells` cells of the text followed by `tail` when the text
// is wider than `cells`; the tail's width is taken from the budget, so the
// result is at most `cells` wide. Escape sequences inside the kept part are
// kept, and a reset "\x1b[0m" is added when the cut text held any. A wide
// character that would cross the limit is left out. A text that fits is
// returned unchanged. cells below 0 counts as 0.
std::string Truncate(std::string_view text, int cells, std::string_view tail = "");

// Returns the text without its first `cells` cells. Escape sequences met in
// the dropped part are kept (so the style in force carries on). A wide
// character split by the cut is replaced by a space.
std::string SkipCells(std::string_view text, int cells);

// Returns the text with every escape sequence removed.
std::string StripEscapes(std::string_view text);

// Returns the plain text word-wrapped at spaces to rows of at most `cells`
// cells (at least 1); a word longer than a row is broken inside. Existing
// "\n" start new rows. Returns at least one row.
std::vector<std::string> WrapWords(std::string_view text, int cells);

// Returns the plain text broken into rows of at most `cells` cells (at least
// 1) at any character, keeping spaces. Returns at least one row.
std::vector<std::string> WrapChars(std::string_view text, int cells);

// Returns true iff the terminal shows only ASCII (its locale is not UTF-8).
// Starts as the platform's answer on first use; SetAsciiTerminal overrides it
// (tests set it to draw both ways).
bool AsciiTerminal();
void SetAsciiTerminal(bool ascii);

// Returns the tail that marks cut text: "…", or "..." on an ASCII terminal.
std::string_view Ellipsis();

// Returns the text with every character outside escape sequences that is not
// ASCII replaced by ASCII of the same width: box drawing by "+", "-" and "|",
// arrows by "^", "v", "<" and ">", the logo's blocks by "#", "\"" and "_", "…"
// by ".", and anything else by "?" for each cell it takes.
std::string ToAscii(std::string_view text);

}  // namespace term
