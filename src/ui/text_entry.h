#pragma once
#include <string>

#include "state.h"

namespace nu {

void EnterText(ProgramState& s, std::string& text, int maxLength, int stopWhenFull, int numericOnly,
               const std::string& exitKeys, const std::string& upperCase);

}  // namespace nu
