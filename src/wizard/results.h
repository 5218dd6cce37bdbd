// The Review and Install screens: the rows of both lists, the layout of a
// labelled path, and the start of installing.
#pragma once

#include <string>
#include <vector>

#include "term/msg.h"
#include "wizard/view.h"
#include "wizard/wizard.h"

namespace wizard {

// Starts installing (or removing): the Install step with the spinner running
// and the first plan being applied. There is no way back from here.
Cmd startApply(wizard& w);

// Returns the rows of the Review list.
std::vector<std::string> reviewRows(const wizard& w);

// Returns the rows of the Install list.
std::vector<std::string> resultRows(const wizard& w);

// Appends to rows the path under its label, broken at any character into
// rows that fit the panel and aligned under the path's first character.
void appendPath(const wizard& w, std::vector<std::string>& rows, const std::string& label,
                const std::string& path);

// The panel content of the Review and Install steps.
content reviewContent(const wizard& w, const geometry& g);
content applyContent(const wizard& w, const geometry& g);

}  // namespace wizard
