#pragma once
// Steps shared by the operations that work on one person of the directory.
#include "files/personnel.h"
#include "state.h"
#include "store/trap.h"

namespace nu {

// The directory listed, a person chosen and that record copied into the chosen-person fields (the
// password unscrambled); false when any step ends the operation. `passwordReadable` tells whether
// every stored password byte could be unscrambled.
bool ChoosePerson(ProgramState& s, MissingFile missing, bool* passwordReadable = nullptr);
// Shows why a data file name read from the directory is not used, and waits for a key.
void RefuseDataFileName(ProgramState& s, const std::string& name);

}  // namespace nu
