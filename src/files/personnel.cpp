// Placeholder until this module is built; every function here does nothing yet.
#include "files/personnel.h"

namespace nu {

void OpenPersonnelDirectory(ProgramState&) {}
bool ListPersonnel(ProgramState&) { return false; }
}  // namespace nu
