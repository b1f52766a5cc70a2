#pragma once
// The screens reading the personnel directory, under the error trap.
#include <optional>
#include <string>

#include "files/personnel.h"
#include "state.h"
#include "store/trap.h"

namespace nu {

// DIETPRS.PRS in the people path, as the disk dialogues name it.
TrapScope PersonnelScope(const ProgramState& s, MissingFile missing);

// True when the directory was opened and every record it counts was read; PersonnelValid then
// says whether it is one the screens can use. Why it cannot be used goes to `why`, for the
// caller's notice.
bool OpenPersonnelDirectory(ProgramState& s, MissingFile missing, std::string* why = nullptr);

// True when the directory is open and compatible, with the header the current record.
bool ListPersonnel(ProgramState& s, MissingFile missing);

// Record n of the open directory, as PersonnelRecordAsRead takes it (pastEnd set for a record the
// file does not hold). False when the read failed and was skipped.
bool ReadPersonnelRecord(ProgramState& s, const TrapScope& scope, int n, std::string& bytes,
                         bool* pastEnd = nullptr);

}  // namespace nu
