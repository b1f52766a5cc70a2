// Placeholder until this module is built; every function here does nothing yet.
#include "ops/operations.h"

namespace nu {

void ChangeIndividual(ProgramState&) {}
void RemovePerson(ProgramState&) {}
void SelectInitialPerson(ProgramState&) {}
void NewPersonnelDirectory(ProgramState&) {}
bool SelectPerson(ProgramState&) { return false; }
}  // namespace nu
