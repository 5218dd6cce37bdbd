// What is on the terminal, and the bytes that bring it to the next view with
// as little writing as possible (only rows that changed are rewritten).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace term {

struct Screen {
  std::vector<std::string> rows;  // the rows last written, already cut to the width
  int width = 0;
  int height = 0;
  bool valid = false;  // false until the first drawing, and after Invalidate
};

// Makes the next Redraw clear and rewrite the whole screen.
void Invalidate(Screen& screen);

// Returns the bytes that turn the terminal from `screen` into `view` (rows
// split at "\n"; rows below `height` dropped, rows cut to `width` cells) and
// records the new rows in `screen`. Each changed row is written at its place
// with absolute cursor moves, ended by a style reset and, when it is shorter
// than the width, an erase to the end of the line. A size change or an
// invalid screen clears the whole terminal first. Returns "" when nothing
// changed. The output is wrapped in a synchronized-update request, which
// terminals that do not know it ignore.
std::string Redraw(Screen& screen, std::string_view view, int width, int height);

}  // namespace term
