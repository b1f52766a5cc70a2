// Placeholder until this module is built; every function here does nothing yet.
#include "ui/pick_list.h"

namespace nu {

void PickFromList(ProgramState&, std::array<std::string, 102>&, int, int& selection, std::string&) { selection = 0; }
}  // namespace nu
