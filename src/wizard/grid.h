// The Tools step: the tool grid and its operations, its keys, its mouse hits
// and wheel, and its screen.
#pragma once

#include <string>

#include "term/msg.h"
#include "wizard/view.h"
#include "wizard/wizard.h"

namespace wizard {

// Returns true iff the cell (tool index, column) can be ticked: false outside
// the list; the Models column only for tools that take models.
bool cellAllowed(const Wizard& w, int index, int column);

// Returns the flag of a cell: web for column 1 when installing, else models.
bool cell(const Wizard& w, int index, int column);

// Flips a cell, or sets the web-only message when the cell is not allowed.
void toggleCell(Wizard& w, int index, int column);

// Turns every considered tool fully on, or all off when they all are on
// (considered: the found tools when installing, every tool when removing).
void toggleDetected(Wizard& w);

// Returns the column the cursor acts on: the chosen column, or the other one
// on a row where the chosen one has no box (so the cursor never rests on an
// empty cell).
int cursorColumn(const Wizard& w);

// Keeps the grid row under the cursor on screen.
void keepToolVisible(Wizard& w);

// Returns the three-cell text of a grid cell.
std::string cellView(const Wizard& w, int index, int column);

// Handles a key of the Tools step by its name.
Cmd toolsKey(Wizard& w, const std::string& key);

// A click on a grid cell (hitCell): moves the cursor there and flips it.
void clickCell(Wizard& w, const Hitbox& h);

// A click on a tool's name (hitRow): moves the cursor there and turns every
// box of the row on, or all off when they all are on.
void clickRow(Wizard& w, const Hitbox& h);

// Returns the footer of the Tools step: the note on tools that were not found.
FooterText toolsFooter(const Wizard& w);

// Scrolls the grid by amount rows, dragging the cursor along.
void toolsWheel(Wizard& w, int amount);

// The panel content of the Tools step.
Content toolsContent(const Wizard& w, const Geometry& g);

}  // namespace wizard
