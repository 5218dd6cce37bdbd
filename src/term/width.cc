// Display width of terminal text, measured with utf8proc's character widths.
#include "term/width.h"

#include <utf8proc.h>

#include <atomic>

#include "base/text.h"
#include "platform/terminal.h"

namespace term {

namespace {

// A negative decode result, an invalid byte, counts as one cell.
int CellsOf(int32_t c) { return c < 0 ? 1 : RuneWidth(static_cast<char32_t>(c)); }

}  // namespace

// Returns the byte length of the escape at pos: CSI runs to its final byte 0x40..0x7e (ESC[31m is
// 5); OSC, DCS, APC and PM run to BEL or ESC '\'; any other ESC X is 2. A lone trailing ESC or an
// unterminated sequence takes the rest of the text, so callers always advance.
size_t EscapeLength(std::string_view text, size_t pos) {
  size_t i = pos + 1;
  if (i >= text.size()) return text.size() - pos;
  char kind = text[i];
  if (kind == '[') {
    ++i;
    while (i < text.size()) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      ++i;
      if (b >= 0x40 && b <= 0x7e) break;
    }
    return i - pos;
  }
  if (kind == ']' || kind == 'P' || kind == '_' || kind == '^') {
    ++i;
    while (i < text.size()) {
      if (text[i] == '\a') return i + 1 - pos;
      if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '\\') return i + 2 - pos;
      ++i;
    }
    return i - pos;
  }
  return 2;
}

// Controls are zero wide, and values past Unicode one cell; nonspacing and enclosing marks and
// format characters take 0 cells, so they add nothing to the cell before them; otherwise
// utf8proc's width applies.
int RuneWidth(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0)) return 0;
  if (c > 0x10ffff) return 1;
  utf8proc_int32_t cp = static_cast<utf8proc_int32_t>(c);
  const utf8proc_property_t* p = utf8proc_get_property(cp);
  if (p->category == UTF8PROC_CATEGORY_MN || p->category == UTF8PROC_CATEGORY_ME ||
      p->category == UTF8PROC_CATEGORY_CF) {
    return 0;
  }
  return utf8proc_charwidth(cp);
}

// Escapes add nothing, so styled or hyperlinked text measures as its visible text.
int Width(std::string_view text) {
  int w = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      i += EscapeLength(text, i);
      continue;
    }
    size_t len = 0;
    int32_t c = base::decodeRune(text, i, len);
    w += CellsOf(c);
    i += len;
  }
  return w;
}

std::string Truncate(std::string_view text, int cells, std::string_view tail) {
  if (cells < 0) cells = 0;
  // Text that already fits is returned as is, with no tail.
  if (Width(text) <= cells) return std::string(text);
  // Room is kept for the tail; e.g. a 10-cell text cut to 6 with a 1-cell tail keeps 5 cells, then
  // the tail.
  int budget = cells - Width(tail);
  if (budget < 0) budget = 0;
  std::string out;
  bool had_escape = false;
  int w = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      size_t n = EscapeLength(text, i);
      out.append(text.substr(i, n));
      had_escape = true;
      i += n;
      continue;
    }
    size_t len = 0;
    int cw = CellsOf(base::decodeRune(text, i, len));
    // Stops at the first character that would overflow, so a wide character at the edge is left
    // out and the result may be a cell short.
    if (w + cw > budget) break;
    out.append(text.substr(i, len));
    w += cw;
    i += len;
  }
  // Escapes after the cut are dropped, apart from keeping the terminal's
  // state sane with a reset when any style was opened.
  if (Width(tail) <= cells) out.append(tail);
  // The reset comes after the tail, so the tail shows in whatever style the kept text left open.
  if (had_escape) out.append("\x1b[0m");
  return out;
}

// Drops the first `cells` cells but copies every escape, so styles opened in the skipped part
// still apply. A wide character crossing the boundary becomes spaces for its remaining cells; e.g.
// skipping 1 cell of a 2-cell character leaves one space.
std::string SkipCells(std::string_view text, int cells) {
  std::string out;
  int w = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      size_t n = EscapeLength(text, i);
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (w >= cells) {
      out.append(text.substr(i));
      break;
    }
    size_t len = 0;
    int cw = CellsOf(base::decodeRune(text, i, len));
    i += len;
    w += cw;
    if (w > cells) out.append(static_cast<size_t>(w - cells), ' ');
  }
  return out;
}

// Only escapes are removed; every other byte is copied, invalid UTF-8 included.
std::string StripEscapes(std::string_view text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b') {
      i += EscapeLength(text, i);
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

namespace {

// Splits one paragraph (no "\n") into code-point pieces with their widths.
struct Piece {
  std::string bytes;
  int cells;
};

// One piece per decoded code point, so a combining mark is its own zero-width piece.
std::vector<Piece> Pieces(std::string_view text) {
  std::vector<Piece> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t len = 0;
    int cw = CellsOf(base::decodeRune(text, i, len));
    out.push_back({std::string(text.substr(i, len)), cw});
    i += len;
  }
  return out;
}

// Greedy fill: words go onto the row while they fit, runs of spaces collapse to one, and leading
// and trailing spaces vanish. A row is always pushed at the end, so an empty paragraph yields one
// empty row.
void WrapParagraph(std::string_view para, int cells, std::vector<std::string>& rows) {
  std::vector<Piece> pieces = Pieces(para);
  std::string row;
  int row_w = 0;
  size_t i = 0;
  while (i < pieces.size()) {
    if (pieces[i].bytes == " ") {
      ++i;
      continue;
    }
    // One word: up to the next space.
    size_t j = i;
    int word_w = 0;
    while (j < pieces.size() && pieces[j].bytes != " ") word_w += pieces[j++].cells;
    int need = row_w == 0 ? word_w : row_w + 1 + word_w;
    if (need <= cells) {
      if (row_w > 0) {
        row += ' ';
        ++row_w;
      }
      for (size_t k = i; k < j; ++k) row += pieces[k].bytes;
      row_w += word_w;
      i = j;
      continue;
    }
    if (row_w > 0) {
      rows.push_back(row);
      row.clear();
      row_w = 0;
      // i is not advanced, so the same word is tried again on the now empty row.
      continue;
    }
    // A word wider than a whole row is broken inside.
    for (size_t k = i; k < j; ++k) {
      // A piece wider than cells still goes on a row alone; the last part stays in row so later
      // words may join it.
      if (row_w + pieces[k].cells > cells && row_w > 0) {
        rows.push_back(row);
        row.clear();
        row_w = 0;
      }
      row += pieces[k].bytes;
      row_w += pieces[k].cells;
    }
    i = j;
  }
  rows.push_back(row);
}

}  // namespace

// Each "\n" starts a new paragraph, so "a\n\nb" gives the rows "a", "" and "b".
std::vector<std::string> WrapWords(std::string_view text, int cells) {
  if (cells < 1) cells = 1;
  std::vector<std::string> rows;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    WrapParagraph(
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start),
        cells, rows);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return rows;
}

// Breaks at the width with no regard to words; "\n" gets no special treatment and stays in its row
// as a zero-width piece. Empty text gives one empty row.
std::vector<std::string> WrapChars(std::string_view text, int cells) {
  if (cells < 1) cells = 1;
  std::vector<std::string> rows;
  std::string row;
  int row_w = 0;
  for (const Piece& p : Pieces(text)) {
    if (row_w + p.cells > cells && row_w > 0) {
      rows.push_back(row);
      row.clear();
      row_w = 0;
    }
    row += p.bytes;
    row_w += p.cells;
  }
  rows.push_back(row);
  return rows;
}

namespace {

// -1 until first asked; then 0 or 1.
std::atomic<int> ascii_terminal{-1};

// Maps box-drawing pieces, arrows and a few symbols to one ASCII character each; anything else
// becomes '?'.
char asciiFor(char32_t c) {
  switch (c) {
    case U'│':
    case U'┃':
    case U'║':
      return '|';
    case U'─':
    case U'━':
    case U'┄':
    case U'═':
    case U'–':
    case U'—':
      return '-';
    case U'┌':
    case U'┐':
    case U'└':
    case U'┘':
    case U'├':
    case U'┤':
    case U'┬':
    case U'┴':
    case U'┼':
      return '+';
    case U'↑':
      return '^';
    case U'↓':
      return 'v';
    case U'←':
    case U'‹':
      return '<';
    case U'→':
    case U'›':
      return '>';
    case U'…':
    case U'·':
      return '.';
    case U'×':
    case U'✗':
      return 'x';
    case U'✓':
      return '+';
    case U'•':
      return '*';
    case U'█':
      return '#';
    case U'▀':
      return '"';
    case U'▄':
      return '_';
    default:
      return '?';
  }
}

}  // namespace

// Asks platform::TerminalUtf8 once and keeps the answer; SetAsciiTerminal overrides it.
bool AsciiTerminal() {
  int a = ascii_terminal.load();
  if (a < 0) {
    a = platform::TerminalUtf8() ? 0 : 1;
    ascii_terminal.store(a);
  }
  return a == 1;
}

void SetAsciiTerminal(bool ascii) { ascii_terminal.store(ascii ? 1 : 0); }

std::string_view Ellipsis() { return AsciiTerminal() ? "..." : "…"; }

std::string ToAscii(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == 0x1b) {
      size_t n = EscapeLength(text, i);
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    size_t len = 0;
    int32_t c = base::decodeRune(text, i, len);
    // Moves at least one byte, so input that decodes to no length cannot stall the loop.
    i += len > 0 ? len : 1;
    int w = CellsOf(c);
    if (w <= 0) continue;
    out.append(static_cast<size_t>(w), c < 0 ? '?' : asciiFor(static_cast<char32_t>(c)));
  }
  return out;
}

}  // namespace term
