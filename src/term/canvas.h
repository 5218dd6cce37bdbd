// The off-screen canvas a screen is drawn into: one string per terminal row,
// the clickable regions drawn so far, and the cell-exact writing helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace term {

// One clickable region of one row: columns x up to but not including x + width.
// index: a number the action gives meaning to.
struct Hitbox {
  int x = 0;
  int y = 0;
  int width = 0;
  int action = 0;  // what a click does; the program using the canvas numbers its actions
  int index = 0;
};

struct Frame {
  std::vector<std::string> lines;
  std::vector<Hitbox> hits;
};

// Returns a frame of `height` empty lines (none when height <= 0).
Frame newFrame(int height);

// Returns s cut to at most n cells (no tail), padded with spaces to exactly n
// cells. n below 0 counts as 0.
std::string fill(std::string_view s, int n);

// Returns a line of n cells with `right` flush right and `left` cut (ending in
// "…") to leave at least one space between them.
std::string twoCols(std::string_view left, std::string_view right, int n);

// Writes s into row y from column x, keeping what lies left and right of it.
// Rows outside the frame are left alone; a short row is padded with spaces.
void put(Frame& f, int x, int y, std::string_view s);

// Draws a bordered panel w cells wide at (x, y): a border row, one row per
// content line (two spacing cells, the line filled to w - 6 cells, two
// spacing cells), a border row. The background colour bg fills the inside,
// also behind styled words.
void box(Frame& f, int x, int y, int w, const std::vector<std::string>& content,
         std::string_view bg);

}  // namespace term
