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
std::vector<std::string> reviewRows(const wizard& w);

// Returns the footer of the Review step: how many tools are not ready and
// will fail, then the review's warning.
footerText reviewFooter(const wizard& w);

// Handles a key of the Review step by its name.
Cmd reviewKey(wizard& w, const std::string& key);

// A click on Back (hitBack) or Install/Remove (hitApply).
Cmd clickReview(wizard& w, const hitbox& h);

// The panel content of the Review step.
content reviewContent(const wizard& w, const geometry& g);

}  // namespace wizard
