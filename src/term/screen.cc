// Row-wise redraws: compare the new view with the rows on the terminal.
#include "term/screen.h"

#include "term/width.h"

namespace term {

void Invalidate(Screen& screen) { screen.valid = false; }

std::string Redraw(Screen& screen, std::string_view view, int width, int height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  std::vector<std::string> rows;
  size_t start = 0;
  while (static_cast<int>(rows.size()) < height) {
    size_t nl = view.find('\n', start);
    std::string_view row =
        view.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    rows.push_back(Truncate(row, width));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  rows.resize(static_cast<size_t>(height));

  std::string out;
  bool full = !screen.valid || screen.width != width || screen.height != height;
  if (full) out += "\x1b[0m\x1b[2J";
  for (int y = 0; y < height; ++y) {
    const std::string& row = rows[static_cast<size_t>(y)];
    if (!full && row == screen.rows[static_cast<size_t>(y)]) continue;
    if (full && row.empty()) continue;  // already blank after the clear
    out += "\x1b[" + std::to_string(y + 1) + ";1H";
    out += row;
    out += "\x1b[0m";
    // Erasing right after the last column would wipe that column's cell.
    if (Width(row) < width) out += "\x1b[K";
  }
  screen.rows = std::move(rows);
  screen.width = width;
  screen.height = height;
  screen.valid = true;
  if (out.empty()) return out;
  return "\x1b[?2026h" + out + "\x1b[?2026l";
}

}  // namespace term
