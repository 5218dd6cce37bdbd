// The Install step: starting to apply, the rows of progress and results, its
// keys, and the screen.
#pragma once

#include <string>
#include <vector>

#include "term/msg.h"
#include "wizard/view.h"
#include "wizard/wizard.h"

namespace wizard {

// Starts installing (or removing): the Install step with the spinner running
// and the setup lock being taken, then the first plan applied. There is no
// way back from here.
Cmd startApply(wizard& w);

// Returns the rows of the Install list.
std::vector<std::string> resultRows(const wizard& w);

// Handles a key of the Install step by its name.
Cmd applyKey(wizard& w, const std::string& key);

// The panel content of the Install step.
content applyContent(const wizard& w, const geometry& g);

}  // namespace wizard
