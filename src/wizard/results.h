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
Cmd startApply(Wizard& w);

// Returns the rows of the Install list; once complete the failed tools come
// first. When workingRow is given it receives the row of the tool being
// installed (or of the wait for the setup lock, or of the save), else -1.
std::vector<std::string> resultRows(const Wizard& w, int* workingRow = nullptr);

// Returns the footer of the Install step: none while it runs; once complete
// what to do next, or why nothing changed.
FooterText applyFooter(const Wizard& w);

// Handles a key of the Install step by its name.
Cmd applyKey(Wizard& w, const std::string& key);

// The panel content of the Install step.
Content applyContent(const Wizard& w, const Geometry& g);

}  // namespace wizard
