// Choosing a person from the personnel directory (options 1, 2 and 8), and option 8 itself.
#include "files/config.h"
#include "files/personnel.h"
#include "ops/operations.h"
#include "ops/people_common.h"
#include "text.h"
#include "ui/hotkeys.h"
#include "ui/pick_list.h"
#include "ui/waits.h"

namespace nu {

bool SelectPerson(ProgramState& s, std::string& record) {
    s.screen.Cls();
    s.screen.Locate(1, 1);
    s.screen.Print("Press ");
    s.screen.Color(4, 3);
    s.screen.Print("ESC");
    s.screen.Color(7, 0);
    s.screen.Print(" to Abort", LineEnd);
    s.screen.Locate(4, 1);
    s.screen.Print("Select new person to work");
    s.screen.Locate(5, 1);
    s.screen.Print("Number ");

    s.EntryStopWhenFull = 1;
    s.EntryNumericOnly = 0;
    s.EntryMaxLength = 4;

    // A count below 2 leaves nobody to list; the pick list is never shown an empty list.
    if (s.PersonnelCount <= 1) {
        s.screen.Print("", LineEnd);
        s.screen.Print("No one to select ");
        PressAnyKey(s);
        return false;
    }

    for (;;) {
        s.ListSelection = 1;
        s.ListAnswer.clear();
        s.PickListAbort = 0;
        s.screen.Color(4, 6);
        s.screen.Locate(5, 10);
        s.screen.Print("    ");
        s.screen.Locate(5, 10);
        s.HotKeyCode = 0;

        PickFromList(s, s.ListItems, s.PersonnelCount, s.ListSelection, s.ListAnswer);

        if (s.ListAnswer == "\x1b") return false;
        s.screen.Color(7, 0);
        if (s.HotKeyCode != 0) continue;

        s.ChosenPerson = s.ListSelection;
        if (s.ChosenPerson == 0) {
            s.files.Close();
            return false;
        }
        if (s.ChosenPerson < 2 || s.ChosenPerson > s.PersonnelCount) continue;

        s.EntryStopWhenFull = 0;
        s.EntryNumericOnly = 1;
        s.EntryMaxLength = 25;
        return ReadPersonnelRecord(s, s.ChosenPerson, record);
    }
}

bool ChoosePerson(ProgramState& s, bool* passwordReadable) {
    SwitchUpDownOn(s);
    std::string bytes;
    if (!ListPersonnel(s) || !SelectPerson(s, bytes)) return false;
    PersonnelRecord r = DecodePersonnelRecord(bytes);
    s.ChosenFirstName = r.firstName;
    s.ChosenLastName = r.lastName;
    s.ChosenDataFile = r.dataFileName;
    s.ChosenPassword = UnscramblePassword(r.password, passwordReadable);
    return true;
}

void SelectInitialPerson(ProgramState& s) {
    bool passwordReadable = false;
    if (!ChoosePerson(s, &passwordReadable)) return;

    s.screen.Cls();
    // Saved, such a password would make the configuration one that no longer reads as current.
    if (!passwordReadable) {
        s.screen.Print("The password of " + TrimRight(s.ChosenFirstName) + " " + TrimRight(s.ChosenLastName) +
                           " cannot be read; the initial person was not changed",
                       LineEnd);
        PressAnyKey(s);
        return;
    }
    ReadConfig(s);
    // Without the configuration open there is nothing to save into.
    if (s.ConfigFound != "Y" || !s.files.IsOpen()) {
        s.screen.Print("Configuration file not found; the initial person was not changed", LineEnd);
        PressAnyKey(s);
        return;
    }
    s.Config.defaultLastName = s.ChosenLastName;
    s.Config.defaultFirstName = s.ChosenFirstName;
    s.Config.defaultPassword = s.ChosenPassword;
    s.Config.defaultDataFile = s.ChosenDataFile;
    WriteConfig(s);
}

}  // namespace nu
