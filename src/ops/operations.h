#pragma once
// The operations of the main menu; each runs to its end and returns to the menu.
#include "state.h"

namespace nu {

void ChangeIndividual(ProgramState& s);          // option 1
void RemovePerson(ProgramState& s);              // option 2
void RemoveFoodCategory(ProgramState& s);        // option 3
void ChangeSettings(ProgramState& s);            // option 4
void SaveConfigToPrimaryDrive(ProgramState& s);  // option 5
void DisplayDataFiles(ProgramState& s);          // option 6
void SelectInitialPerson(ProgramState& s);       // option 8

// Option 7's choices.
void NewConfiguration(ProgramState& s);
void NewPersonnelDirectory(ProgramState& s);
void NewFoodDirectory(ProgramState& s);

// Shared by the settings form and the person form.
void RemoveBlanks(ProgramState& s);
void DefineSettingsForm(ProgramState& s);
void LoadSettingsForm(ProgramState& s);
void StoreSettingsForm(ProgramState& s);

// Shared by options 1, 2 and 8: true when a person was chosen and that record read into `record`.
bool SelectPerson(ProgramState& s, std::string& record);

}  // namespace nu
