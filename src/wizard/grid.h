// Choosing tools and extra options: the Tools and Extras screens, the grid
// operations behind them, the keys of every step but the API key step, all
// mouse handling, and the scroll positions of the grid and the detail lists.
#pragma once

#include <string>

#include "term/msg.h"
#include "wizard/view.h"
#include "wizard/wizard.h"

namespace wizard {

// Returns v limited to hi, then raised to lo (lo wins when hi < lo).
int clamp(int v, int lo, int hi);

// Returns true iff the cell (tool index, column) can be ticked: false outside
// the list; the Models column only for tools that take models.
bool cellAllowed(const wizard& w, int index, int column);

// Returns the flag of a cell: web for column 1 when installing, else models.
bool cell(const wizard& w, int index, int column);

// Flips a cell, or sets the web-only message when the cell is not allowed.
void toggleCell(wizard& w, int index, int column);

// Turns every considered tool fully on, or all off when they all are on
// (considered: the found tools when installing, every tool when removing).
void toggleDetected(wizard& w);

// Flips the switch of an extra option row; ignores rows outside the table.
void toggleOption(wizard& w, int row);

// Keeps the grid row under the cursor on screen.
void keepToolVisible(wizard& w);

// Scrolls the Review or Install list by delta rows (0 only repairs the
// position); does nothing in other steps.
void scrollDetails(wizard& w, int delta);

// Returns the three-cell text of a grid cell.
std::string cellView(const wizard& w, int index, int column);

// Handles a key of the Tools, Extras, Review and Install steps by its name.
Cmd keyNav(wizard& w, const std::string& key);

// Handles a mouse message in any step.
Cmd mouse(wizard& w, const MouseMsg& m);

// The panel content of the Tools and Extras steps.
content toolsContent(const wizard& w, const geometry& g);
content extrasContent(const wizard& w, const geometry& g);

}  // namespace wizard
