#pragma once
// DIETPRS.PRS: 68-byte records, the header first, then one record per person.
#include <string>

#include "state.h"

namespace nu {

inline constexpr const char* PersonnelFileName = "DIETPRS.PRS";
inline constexpr int PersonnelRecordLength = 68;

void OpenPersonnelDirectory(ProgramState& s);
// True when the directory is open and compatible, with the header the current record.
bool ListPersonnel(ProgramState& s);

}  // namespace nu
