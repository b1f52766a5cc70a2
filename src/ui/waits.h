#pragma once
#include <string>

#include "state.h"

namespace nu {

// Waits for the next key press and serves hot keys on the way: returns "" after a hot key ran
// (callers look at the hot-key fields), otherwise the key's text. Ctrl-C ends the program here,
// so it ends the program at every wait.
std::string PollKey(ProgramState& s);

void PressAnyKey(ProgramState& s);
void WaitKey(ProgramState& s);
void AskYesNo(ProgramState& s);
// A line typed with echo and Backspace, ended by Enter.
std::string LineInput(ProgramState& s);
// A password typed with one mask character echoed per character: at most maxLength characters of
// the codes the forms accept (32 to 123), letters in upper case, as the settings form stores them.
std::string MaskedLineInput(ProgramState& s, size_t maxLength);
// Takes back the last echoed character, also when the echo had wrapped onto the next row.
void EraseLastEcho(TextScreen& screen);

[[noreturn]] void EndProgram(ProgramState& s);

}  // namespace nu
