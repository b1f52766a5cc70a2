#pragma once
#include "state.h"

namespace nu {

void ReadLockKeys(ProgramState& s);
void DefineHotKeys(ProgramState& s);
void ToggleArrowPad(ProgramState& s);
// Switches F2, F7 and the navigation keys on again, as the main menu does each time it is drawn.
void SwitchMenuHotKeysOn(ProgramState& s);
// Switches the Up and Down keys on, as each operation does before it lists the
// personnel directory.
void SwitchUpDownOn(ProgramState& s);

// Every key event passes through here before any reader sees it. A recognised hot key runs its
// action and is taken out of the stream (true).
bool ServeHotKey(ProgramState& s, const KeyEvent& key);

}  // namespace nu
