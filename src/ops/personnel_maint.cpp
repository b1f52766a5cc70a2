// Option 2 (remove a person with the person's files) and choice 2 of option 7 (a new directory).
#include "colours.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "ops/backup.h"
#include "ops/operations.h"
#include "ops/people_common.h"
#include "ops/remove_entry.h"
#include "store/person_data.h"
#include "store/personnel.h"
#include "store/trap.h"
#include "text.h"
#include "ui/hotkeys.h"
#include "ui/notice.h"
#include "ui/waits.h"

namespace nu {

namespace {

// The name of another person of the open directory whose data file is `stem`, or empty. Existing
// names match without regard to case, so ann and ANN are one file.
std::string OtherUserOf(ProgramState& s, const TrapScope& listed, const std::string& stem, int except) {
    for (int k = 2; k <= s.personnel.PersonnelCount; ++k) {
        std::string bytes;
        if (k == except || !ReadPersonnelRecord(s, listed, k, bytes)) continue;
        const PersonnelRecord r = DecodePersonnelRecord(bytes);
        if (EqualNoCase(TrimRight(r.dataFileName), stem))
            return TrimRight(r.firstName) + " " + TrimRight(r.lastName);
    }
    return "";
}

// The person chosen from the list and the removal confirmed, with `confirmed` the record as read.
bool ConfirmRemoval(ProgramState& s, std::string& confirmed, std::string& name) {
    SwitchUpDownOn(s);
    if (!ListPersonnel(s, MissingFile::Ask)) return false;
    if (!SelectPerson(s, confirmed)) return false;
    PersonnelRecord r = DecodePersonnelRecord(confirmed);
    name = TrimRight(r.firstName) + " " + TrimRight(r.lastName);
    s.person.CurrentDataFile = TrimRight(r.dataFileName);
    // A blank name (option 1 writes one as it stands) names no data file: nothing to look for or
    // delete, but the person can still be taken out of the directory.
    const bool hasDataFile = !s.person.CurrentDataFile.empty();
    if (hasDataFile && !IsUsableDataFileName(s.person.CurrentDataFile)) {
        RefuseDataFileName(s, s.person.CurrentDataFile);
        return false;
    }
    const bool found = hasDataFile && FindDataFile(s, DataFileScope(s, MissingFile::Ask)) == Reach::Found;

    s.screen.Cls();
    if (!found) s.screen.Print("I was not able to find the data file for ", LineEnd);
    s.screen.Print(name, LineEnd);
    s.screen.Print("", LineEnd);
    s.screen.Print("", LineEnd);
    s.screen.Print("Are you sure you want me to remove " + name + "? <Y/[N]> ");
    AskYesNo(s);
    return s.prompt.YesNoAnswer;
}

// The directory listed again, still holding the confirmed person in the same place: disks may have
// been swapped, or another copy may have changed it, since the question.
bool StillListed(ProgramState& s, const TrapScope& listed, const std::string& confirmed,
                 const std::string& name) {
    SwitchUpDownOn(s);
    if (!ListPersonnel(s, MissingFile::Ask)) return false;
    std::string current;
    if (s.chosen.ChosenPerson <= s.personnel.PersonnelCount &&
        ReadPersonnelRecord(s, listed, s.chosen.ChosenPerson, current) && current == confirmed)
        return true;
    ShowNotice(s, {"The personnel file has changed; " + name + " was not taken out of it."});
    return false;
}

}  // namespace

void RemovePerson(ProgramState& s) {
    std::string confirmed, name;
    if (!ConfirmRemoval(s, confirmed, name)) return;
    const bool hasDataFile = !s.person.CurrentDataFile.empty();
    const std::string directory = s.config.Config.peoplePath + PersonnelFileName;
    const std::string dataStem = s.config.Config.peoplePath + s.person.CurrentDataFile;
    std::vector<std::string> kept;
    if (!KeepBackups(s,
                     hasDataFile ? std::vector<std::string>{dataStem + ".PRS", dataStem + ".ALL", directory}
                                 : std::vector<std::string>{directory},
                     &kept))
        return;

    // The person leaves the directory first and the files go after, so an interruption leaves at
    // worst a data file nobody lists, never a listed person without data.
    const TrapScope listed = PersonnelScope(s, MissingFile::Ask);
    if (!StillListed(s, listed, confirmed, name)) return;
    // A data file another person uses too stays for that person; only files nobody else names go.
    const std::string sharer =
        hasDataFile ? OtherUserOf(s, listed, s.person.CurrentDataFile, s.chosen.ChosenPerson) : "";
    std::vector<std::string> files;
    if (hasDataFile && sharer.empty()) files = {dataStem + ".PRS", dataStem + ".ALL"};
    const CountedDirectory people{ReadPersonnelRecord, PersonnelHeaderWithCount};
    // The disk dialogues name the person's file, as they did at the check.
    if (RemoveEntry(s, people, listed, s.chosen.ChosenPerson, s.personnel.PersonnelCount, files,
                    DataFileScope(s, MissingFile::Ask)) != EntryRemoval::Removed)
        return;
    s.personnel.PersonnelCount -= 1;
    std::vector<std::string> changed = {directory};
    changed.insert(changed.end(), files.begin(), files.end());
    SayWhatWasDone(s, name + " removed", changed, kept);
    if (!sharer.empty()) {
        if (s.screen.Col() != 1) s.screen.Print("", LineEnd);
        s.screen.Print(s.person.CurrentDataFile + ".PRS is kept: " + sharer + " uses it too", LineEnd);
        PressAnyKey(s);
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
    std::vector<std::string> kept;
    if (!KeepBackups(s, {path}, &kept)) return;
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
    if (Trapped(s, scope, [&] { return s.files.WriteRecord(1, header); }) &&
        Trapped(s, scope, [&] { return s.files.Sync(); }))
        SayWhatWasDone(s, "New personnel directory started", {path}, kept);
    s.files.Close();
}

}  // namespace nu
