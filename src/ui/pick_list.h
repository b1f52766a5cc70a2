#pragma once
#include <array>
#include <string>

#include "state.h"

namespace nu {

void PickFromList(ProgramState& s, std::array<std::string, 102>& items, int itemCount, int& selection,
                  std::string& answer, const TextEntrySettings& answerField);

// The last row a list of `itemCount` entries may draw on (a long entry runs on into it), so that
// what follows the list can start below it.
int PickListLastRow(int itemCount);

}  // namespace nu
