// Option 2 (remove a person with the person's files) and choice 2 of option 7 (a new directory).
#include "colours.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "files/trap.h"
#include "ops/backup.h"
#include "ops/operations.h"
#include "ops/people_common.h"
#include "text.h"
#include "ui/hotkeys.h"
#include "ui/waits.h"

namespace nu {

void RemovePerson(ProgramState& s) {
    SwitchUpDownOn(s);
    if (!ListPersonnel(s, MissingFile::Ask)) return;
    std::string confirmed;
    if (!SelectPerson(s, confirmed)) return;
    PersonnelRecord r = DecodePersonnelRecord(confirmed);
    const std::string name = TrimRight(r.firstName) + " " + TrimRight(r.lastName);
    s.person.CurrentDataFile = TrimRight(r.dataFileName);
    // A blank name (option 1 writes one as it stands) names no data file: nothing to look for or
    // delete, but the person can still be taken out of the directory.
    const bool hasDataFile = !s.person.CurrentDataFile.empty();
    if (hasDataFile && !IsUsableDataFileName(s.person.CurrentDataFile)) {
        RefuseDataFileName(s, s.person.CurrentDataFile);
        return;
    }

    const TrapScope dataFile = DataFileScope(s, MissingFile::Ask);
    const bool found = hasDataFile && FindDataFile(s, dataFile) == Reach::Found;

    s.screen.Cls();
    if (!found) s.screen.Print("I was not able to find the data file for ", LineEnd);
    s.screen.Print(name, LineEnd);
    s.screen.Print("", LineEnd);
    s.screen.Print("", LineEnd);
    s.screen.Print("Are you sure you want me to remove " + name + "? <Y/[N]> ");
    AskYesNo(s);
    if (!s.prompt.YesNoAnswer) return;

    const std::string directory = s.config.Config.peoplePath + PersonnelFileName;
    const std::string dataStem = s.config.Config.peoplePath + s.person.CurrentDataFile;
    if (!KeepBackups(s, hasDataFile
                            ? std::vector<std::string>{dataStem + ".PRS", dataStem + ".ALL", directory}
                            : std::vector<std::string>{directory}))
        return;

    // The person leaves the directory first and the files go after, so an interruption leaves at
    // worst a data file nobody lists, never a listed person without data. Only a directory that
    // still holds the confirmed person in the same place is changed.
    SwitchUpDownOn(s);
    if (!ListPersonnel(s, MissingFile::Ask)) return;
    const TrapScope listed = PersonnelScope(s, MissingFile::Ask);
    std::string current;
    bool currentPastEnd = false;
    if (s.chosen.ChosenPerson > s.personnel.PersonnelCount ||
        !ReadPersonnelRecord(s, listed, s.chosen.ChosenPerson, current, &currentPastEnd) ||
        current != confirmed) {
        s.screen.Print("The personnel file has changed; " + name + " was not taken out of it.", LineEnd);
        PressAnyKey(s);
        return;
    }

    std::string last;
    bool lastPastEnd = false;
    if (!ReadPersonnelRecord(s, listed, s.personnel.PersonnelCount, last, &lastPastEnd)) return;
    // A record past the end of the file is never written, so the file never grows here.
    if (!currentPastEnd && !(lastPastEnd && s.chosen.ChosenPerson == s.personnel.PersonnelCount)) {
        if (!Trapped(s, listed, [&] { return s.files.WriteRecord(s.chosen.ChosenPerson, last); })) return;
    }

    std::string header;
    if (!ReadPersonnelRecord(s, listed, 1, header)) return;
    s.personnel.PersonnelCount -= 1;
    header = PersonnelHeaderWithCount(header, s.personnel.PersonnelCount);
    if (!Trapped(s, listed, [&] { return s.files.WriteRecord(1, header); }) ||
        !Trapped(s, listed, [&] { return s.files.Sync(); }))
        return;
    if (hasDataFile) {
        const std::string stem = s.config.Config.peoplePath + s.person.CurrentDataFile;
        // The disk dialogues name the person's file, as they did at the check.
        Trapped(s, dataFile, [&] { return s.files.Delete(stem + ".PRS"); });
        Trapped(s, dataFile, [&] { return s.files.Delete(stem + ".ALL"); });
    }
}

// A missing directory is what this makes: it is met without the disk dialogue.
void NewPersonnelDirectory(ProgramState& s) {
    s.files.Close();
    const TrapScope scope = PersonnelScope(s, MissingFile::Silent);
    const Reach found = FindDataFile(s, scope);
    s.screen.Cls();

    if (found == Reach::Found) {
        s.screen.Color(colour::White, colour::Red);
        s.screen.Print("A current personnel file exists.  Erase it? <Y/N>", LineEnd);
        s.screen.Color(colour::White, colour::Black);
        AskYesNo(s);
        if (!s.prompt.YesNoAnswer) return;
    } else if (found != Reach::FileNotFound) {
        // The people directory itself could not be reached: there is nowhere to start one.
        s.screen.Print("No personnel directory was started.", LineEnd);
        PressAnyKey(s);
        return;
    }

    s.files.Close();
    const std::string path = s.config.Config.peoplePath + PersonnelFileName;
    if (!KeepBackups(s, {path})) return;
    if (!Trapped(s, scope, [&] { return s.files.OpenRecords(path, PersonnelRecordLength); })) {
        s.files.Close();
        s.screen.Print("No personnel directory was started.", LineEnd);
        PressAnyKey(s);
        return;
    }

    std::string old;
    bool pastEnd = false;
    if (!Trapped(s, scope, [&] { return s.files.ReadRecord(1, old, &pastEnd); })) {
        s.files.Close();
        return;
    }
    // Bytes 51-66 are kept from the old header; a new file gets blanks there.
    const std::string header = NewPersonnelHeader(pastEnd ? "" : old);
    if (Trapped(s, scope, [&] { return s.files.WriteRecord(1, header); }))
        Trapped(s, scope, [&] { return s.files.Sync(); });
    s.files.Close();
}

}  // namespace nu
