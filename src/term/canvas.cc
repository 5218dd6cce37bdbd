// Writing into the canvas cell by cell, with escape sequences kept intact.
#include "term/canvas.h"

#include <algorithm>

#include "term/style.h"
#include "term/width.h"

namespace term {

Frame newFrame(int height) {
  Frame f;
  if (height > 0) f.lines.assign(static_cast<size_t>(height), std::string());
  return f;
}

std::string fill(std::string_view s, int n) {
  n = std::max(n, 0);
  // Truncate cuts to at most n cells and the padding makes up the rest, so "ab" with n 4 becomes
  // "ab" plus two spaces. A cut that ends before a wide character is also padded back to exactly n
  // cells.
  std::string out = Truncate(s, n);
  int w = Width(out);
  if (w < n) out.append(static_cast<size_t>(n - w), ' ');
  return out;
}

std::string twoCols(std::string_view left, std::string_view right, int n) {
  int rw = Width(right);
  // The left part gets n - rw - 1 cells, and fill pads it to n - rw. With n 20 and a right part 5
  // cells wide, left is cut to 14 cells, padded to 15, and the right part ends the line at 20
  // cells.
  std::string l = Truncate(left, std::max(0, n - rw - 1), Ellipsis());
  return fill(l, n - rw) + std::string(right);
}

void put(Frame& f, int x, int y, std::string_view s) {
  if (y < 0 || y >= static_cast<int>(f.lines.size())) return;
  x = std::max(x, 0);
  std::string& old = f.lines[static_cast<size_t>(y)];
  // Keeps the row's first x cells, pads a short row with spaces up to column x, and appends s.
  // Whatever the old row held beyond x + Width(s) cells is then appended again. Writing "ab" at x
  // 2 into "hello" gives "he", "ab", then "o".
  std::string out = Truncate(old, x);
  int w = Width(out);
  if (w < x) out.append(static_cast<size_t>(x - w), ' ');
  out += s;
  if (Width(old) > x + Width(s)) out += SkipCells(old, x + Width(s));
  old = std::move(out);
}

void box(Frame& f, int x, int y, int w, const std::vector<std::string>& content,
         std::string_view bg) {
  Style inner;
  inner.bg = ParseHex(bg);
  // Rendering one space with only the background set, then cutting at the space, leaves just the
  // escape sequence that turns the background on.
  std::string spaced = Render(inner, " ");
  std::string bgSeq = spaced.substr(0, spaced.find(' '));

  std::vector<std::string> rows;
  for (const auto& line : content) {
    std::string text = "  " + fill(line, w - 6) + "  ";
    // Each reset inside a styled word would end the panel background as well. Appending bgSeq
    // after every kReset switches the background back on for the rest of the row.
    if (!bgSeq.empty()) {
      std::string patched;
      size_t pos = 0;
      for (size_t at; (at = text.find(kReset, pos)) != std::string::npos; pos = at + kReset.size())
        patched.append(text, pos, at - pos).append(kReset).append(bgSeq);
      patched.append(text, pos, std::string::npos);
      text = std::move(patched);
    }
    rows.push_back(Render(inner, text));
  }

  Style border = Fg("#2a2a2a");
  border.bg = ParseHex(bg);
  // With 16 colours a dark border and a dark background both become black:
  // take the grey that stays visible on it.
  if (CurrentProfile() == ColorProfile::Ansi16 && border.fg && border.bg &&
      ToAnsi16(*border.fg) == ToAnsi16(*border.bg))
    border.fg = Rgb{127, 127, 127};
  std::vector<std::string> drawn = Boxed(rows, border);
  // Each border or content row goes to the next row of the frame, and put skips rows that fall
  // outside it.
  for (size_t i = 0; i < drawn.size(); ++i) put(f, x, y + static_cast<int>(i), drawn[i]);
}

}  // namespace term
