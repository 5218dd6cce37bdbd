// The API key step: the dialog's elements and focus order, its keys and mouse
// hits, the editing of the two key inputs, leaving the step, starting the
// online check with planning, and drawing the dialog with its masked key
// fields.
#pragma once

#include <string>
#include <vector>

#include "term/canvas.h"
#include "term/msg.h"
#include "wizard/wizard.h"

namespace wizard {

// The address of the gateway's keys page, the link of the key dialog.
inline constexpr char kKeysPage[] = "https://harrowind.com/keys";

// Returns the elements of the dialog that can take focus, in focus order.
std::vector<Field> focusFields(const Wizard& w);

// Moves the focus to f; an input gets focus with its cursor at the end.
// Returns the input's command (empty otherwise).
Cmd setFocus(Wizard& w, Field f);

// Moves the focus delta places along focusFields, wrapping around; from an
// element not in the list, to the first one.
Cmd moveFocus(Wizard& w, int delta);

// Returns true iff every key the chosen tools need passes the local form test.
bool keysFilled(const Wizard& w);

// Handles a key of the API key step.
Cmd keyInput(Wizard& w, const KeyMsg& key);

// Passes a message to the focused input and keeps its cursor at the end; a
// changed value clears the message and ends the reveal animation.
Cmd editInput(Wizard& w, const Msg& msg);

// Leaves the step backwards, aborting a running check. The keys stay.
void closeKeys(Wizard& w);

// Checks the keys' form and starts the online check with planning in the
// background; on a malformed key sets the message and focuses its input.
Cmd checkKeys(Wizard& w);

// A click on a dialog element (hitField): Cancel always, the rest only while
// no check runs.
Cmd clickField(Wizard& w, const Hitbox& h);

// Dims the screen in f and draws the key dialog over it; its hits replace f's.
void drawKeys(const Wizard& w, Frame& f);

// Returns the line of key field i (or, as a mirror, of the models key) for a
// dialog content width of cw cells: exactly cw cells wide.
std::string maskedInput(const Wizard& w, int i, int cw, bool mirror);

// Returns what the running key check waits for ("Checking models key",
// "Checking web key", "Fetching the model list"; "Checking keys" before any
// has started), followed by the seconds waited from the first one.
std::string checkingLabel(const Wizard& w);

// Returns the spinner's frame, a space and the label in muted.
std::string loadingRow(const Wizard& w, const std::string& label);

}  // namespace wizard
