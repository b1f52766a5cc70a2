#pragma once
#include <array>
#include <string>

#include "state.h"

namespace nu {

void PickFromList(ProgramState& s, std::array<std::string, 102>& items, int itemCount, int& selection,
                  std::string& answer, const TextEntrySettings& answerField);

}  // namespace nu
