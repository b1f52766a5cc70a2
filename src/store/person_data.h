#pragma once
// The screens opening a person's data file, under the error trap.
#include <optional>
#include <string>

#include "files/person_data.h"
#include "state.h"
#include "store/trap.h"

namespace nu {

void LoadItemLabels(ProgramState& s);

// CurrentDataFile + ".PRS" in the people path, as the disk dialogues name it.
TrapScope DataFileScope(const ProgramState& s, MissingFile missing);

DataFileOpen OpenPersonDataFile(ProgramState& s, MissingFile missing);

}  // namespace nu
