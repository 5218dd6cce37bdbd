// The Review step: the list of planned changes, its keys, its buttons' mouse
// hits, and the screen.
#pragma once

#include <string>
#include <vector>

#include "term/msg.h"
#include "wizard/view.h"
#include "wizard/wizard.h"

namespace wizard {

// Returns the rows of the Review list.
std::vector<std::string> reviewRows(const Wizard& w);

// Returns the footer of the Review step: how many tools are not ready and
// will fail, then the review's warning.
FooterText reviewFooter(const Wizard& w);

// Handles a key of the Review step by its name.
Cmd reviewKey(Wizard& w, const std::string& key);

// A click on Back (hitBack) or Install/Remove (hitApply).
Cmd clickReview(Wizard& w, const Hitbox& h);

// The panel content of the Review step.
Content reviewContent(const Wizard& w, const Geometry& g);

}  // namespace wizard
