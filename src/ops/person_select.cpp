// Choosing a person from the personnel directory (options 1, 2 and 8), and option 8 itself.
#include "colours.h"
#include "files/config.h"
#include "files/personnel.h"
#include "ops/operations.h"
#include "ops/people_common.h"
#include "store/config.h"
#include "store/personnel.h"
#include "store/trap.h"
#include "text.h"
#include "ui/hotkeys.h"
#include "ui/notice.h"
#include "ui/pick_list.h"
#include "ui/waits.h"

namespace nu {

bool SelectPerson(ProgramState& s, std::string& record) {
    s.screen.Cls();
    s.screen.Locate(1, 1);
    s.screen.Print("Press ");
    s.screen.Color(colour::Red, colour::Cyan);
    s.screen.Print("ESC");
    s.screen.Color(colour::White, colour::Black);
    s.screen.Print(" to Abort", LineEnd);
    s.screen.Locate(4, 1);
    s.screen.Print("Select new person to work");
    s.screen.Locate(5, 1);
    s.screen.Print("Number ");

    // The number field: four characters at most, the fifth key ends it.
    const TextEntrySettings numberField{
        .EntryMaxLength = 4, .EntryStopWhenFull = true, .EntryNumericOnly = false};

    // A count below 2 leaves nobody to list; the pick list is never shown an empty list.
    if (s.personnel.PersonnelCount <= 1) {
        s.screen.Print("", LineEnd);
        s.screen.Print("No one to select ");
        PressAnyKey(s);
        return false;
    }

    for (;;) {
        s.pick.ListSelection = 1;
        s.pick.ListAnswer.clear();
        s.pick.PickListAbort = PickAbort::None;
        s.screen.Color(colour::Red, colour::Brown);
        s.screen.Locate(5, 10);
        s.screen.Print("    ");
        s.screen.Locate(5, 10);
        s.keys.HotKeyCode = HotKey::None;

        PickFromList(s, s.personnel.ListItems, s.personnel.PersonnelCount, s.pick.ListSelection,
                     s.pick.ListAnswer, numberField);

        if (s.pick.ListAnswer == "\x1b") return false;
        s.screen.Color(colour::White, colour::Black);
        if (s.keys.HotKeyCode != HotKey::None) continue;

        s.chosen.ChosenPerson = s.pick.ListSelection;
        if (s.chosen.ChosenPerson == 0) {
            s.files.Close();
            return false;
        }
        if (s.chosen.ChosenPerson < 2 || s.chosen.ChosenPerson > s.personnel.PersonnelCount) continue;

        // The pick list leaves the trap off until the next look for a file.
        return ReadPersonnelRecord(s, TrapOff(), s.chosen.ChosenPerson, record);
    }
}

bool ChoosePerson(ProgramState& s, MissingFile missing, bool* passwordReadable) {
    SwitchUpDownOn(s);
    std::string bytes;
    if (!ListPersonnel(s, missing) || !SelectPerson(s, bytes)) return false;
    PersonnelRecord r = DecodePersonnelRecord(bytes);
    s.chosen.ChosenFirstName = r.firstName;
    s.chosen.ChosenLastName = r.lastName;
    s.chosen.ChosenDataFile = r.dataFileName;
    s.chosen.ChosenPassword = UnscramblePassword(r.password, passwordReadable);
    return true;
}

void SelectInitialPerson(ProgramState& s) {
    // The configuration as it is while the list is shown: a default person another copy picks
    // meanwhile is not undone by this one.
    const std::optional<std::string> asRead = ConfigNow(s);
    bool passwordReadable = false;
    if (!ChoosePerson(s, MissingFile::Ask, &passwordReadable)) return;

    s.screen.Cls();
    // Saved, such a password would make the configuration one that no longer reads as current.
    if (!passwordReadable) {
        ShowNotice(
            s, {"The password of " + TrimRight(s.chosen.ChosenFirstName) + " " +
                TrimRight(s.chosen.ChosenLastName) + " cannot be read; the initial person was not changed"});
        return;
    }
    ReadConfig(s, MissingFile::Ask);
    // Without the configuration open there is nothing to save into.
    if (!s.config.ConfigFound || !s.files.IsOpen()) {
        ShowNotice(s, {"Configuration file not found; the initial person was not changed"});
        return;
    }
    s.config.Config.defaultLastName = s.chosen.ChosenLastName;
    s.config.Config.defaultFirstName = s.chosen.ChosenFirstName;
    s.config.Config.defaultPassword = s.chosen.ChosenPassword;
    s.config.Config.defaultDataFile = s.chosen.ChosenDataFile;
    WriteConfig(s, MissingFile::Ask, asRead);
}

}  // namespace nu
