// Placeholder until this module is built; every function here does nothing yet.
#include "ops/operations.h"

namespace nu {

void RemoveFoodCategory(ProgramState&) {}
void NewFoodDirectory(ProgramState&) {}
void DisplayDataFiles(ProgramState&) {}
}  // namespace nu
