// Placeholder until this module is built; every function here does nothing yet.
#include "ops/operations.h"

namespace nu {

void ChangeSettings(ProgramState&) {}
void SaveConfigToPrimaryDrive(ProgramState&) {}
void NewConfiguration(ProgramState&) {}
void RemoveBlanks(ProgramState&) {}
void DefineSettingsForm(ProgramState&) {}
void LoadSettingsForm(ProgramState&) {}
void StoreSettingsForm(ProgramState&) {}
}  // namespace nu
