// The Extras step: the two optional switches, their keys, mouse hits and
// wheel, and the screen.
#pragma once

#include <string>
#include <vector>

#include "term/msg.h"
#include "wizard/view.h"
#include "wizard/wizard.h"

namespace wizard {

// Returns the rows of extraOptions that apply to the chosen tools, in table
// order: keeping model lists up to date only when a chosen tool takes models,
// the extra MCP only when a chosen tool has Web MCP on. optionCursor counts
// along this list; its size stands for the Continue button.
std::vector<int> offeredOptions(const Wizard& w);

// Flips the switch of an extra option row; ignores rows outside the table.
void toggleOption(Wizard& w, int row);

// Handles a key of the Extras step by its name.
Cmd extrasKey(Wizard& w, const std::string& key);

// A click on an option row (hitOption): moves the cursor there and flips it.
void clickOption(Wizard& w, const Hitbox& h);

// Moves the cursor by one row per wheel notch (amount / 3).
void extrasWheel(Wizard& w, int amount);

// The panel content of the Extras step.
Content extrasContent(const Wizard& w, const Geometry& g);

}  // namespace wizard
