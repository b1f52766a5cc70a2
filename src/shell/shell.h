#pragma once
#include "state.h"

namespace nu {

// Prepares the run and returns when the main menu may start.
void StartUp(ProgramState& s);
// Never returns: the run ends through ProgramExit (Ctrl-C, option 9, a fatal error).
[[noreturn]] void MainMenu(ProgramState& s);

void DrawMainMenu(ProgramState& s);
void MoveHighlight(ProgramState& s);
void NewFilesMenu(ProgramState& s);
void ReturnToCentralMenu(ProgramState& s);
// The refusal of an option that needs a usable configuration; true when it was refused.
bool ConfigurationGateRefuses(ProgramState& s);
// Asks for the master password when the configuration says passwords are in use.
void CheckMasterPassword(ProgramState& s);

}  // namespace nu
