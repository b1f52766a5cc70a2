#pragma once
// Steps shared by the operations that work on one person of the directory.
#include "files/personnel.h"
#include "state.h"

namespace nu {

// Reads record ChosenPerson of the open directory; false when the read was skipped.
bool ReadChosenRecord(ProgramState& s, PersonnelRecord& r);
// The chosen-person fields from a record, the password unscrambled.
void CopyChosenRecord(ProgramState& s, const PersonnelRecord& r);
// Shows why a data file name read from the directory is not used, and waits for a key.
void RefuseDataFileName(ProgramState& s, const std::string& name);

}  // namespace nu
