// The off-screen canvas a screen is drawn into: one string per terminal row,
// the clickable regions drawn so far, and the cell-exact writing helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ui {

// What a click on a region does.
enum hitAction : int {
  hitCell = 0,    // a cell of the tool grid
  hitOption = 1,  // an Extras option row
  hitNext = 2,    // Continue of the Tools and Extras steps
  hitBack = 3,    // Back of the Review step
  hitApply = 4,   // Install or Remove of the Review step
  hitField = 5,   // an input row, the same-key row or a button of the key dialog
};

// One clickable region of one row: columns x up to but not including x + width.
// index: tool * 2 + column for a grid cell, the row for an option, the field
// for a key dialog element, else 0.
struct hitbox {
  int x = 0;
  int y = 0;
  int width = 0;
  hitAction action = hitCell;
  int index = 0;
};

struct frame {
  std::vector<std::string> lines;
  std::vector<hitbox> hits;
};

// Returns a frame of `height` empty lines (none when height <= 0).
frame newFrame(int height);

// Returns s cut to at most n cells (no tail), padded with spaces to exactly n
// cells. n below 0 counts as 0.
std::string fill(std::string_view s, int n);

// Returns a line of n cells with `right` flush right and `left` cut (ending in
// "…") to leave at least one space between them.
std::string twoCols(std::string_view left, std::string_view right, int n);

// Writes s into row y from column x, keeping what lies left and right of it.
// Rows outside the frame are left alone; a short row is padded with spaces.
void put(frame& f, int x, int y, std::string_view s);

// Draws a bordered panel w cells wide at (x, y): a border row, one row per
// content line (two spacing cells, the line filled to w - 6 cells, two
// spacing cells), a border row. The background colour bg fills the inside,
// also behind styled words.
void box(frame& f, int x, int y, int w, const std::vector<std::string>& content,
         std::string_view bg);

}  // namespace ui
