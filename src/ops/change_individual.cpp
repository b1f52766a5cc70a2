// Option 1: change a person's record, the items of chosen days, or set a range of days to zero.
#include <string>
#include <vector>

#include "colours.h"
#include "files/config.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "ops/backup.h"
#include "ops/operations.h"
#include "ops/people_common.h"
#include "store/person_data.h"
#include "store/trap.h"
#include "text.h"
#include "ui/date_entry.h"
#include "ui/form.h"
#include "ui/waits.h"

namespace nu {

// Not for a blank name: that names no data file and ends quietly, like a missing one.
void RefuseDataFileName(ProgramState& s, const std::string& name) {
    s.screen.Cls();
    if (IsPlainFileName(name))
        s.screen.Print("The data file name \"" + name + "\" is the name of the personnel file.", LineEnd);
    else
        s.screen.Print("The data file name \"" + name + "\" is not a plain file name.", LineEnd);
    s.screen.Print("No file was opened or changed.", LineEnd);
    PressAnyKey(s);
    s.screen.Print("", LineEnd);
}

namespace {

void EditPersonRecord(ProgramState& s) {
    s.screen.Cls();
    s.form.FormFieldCount = 4;
    s.form.FormLabel[1] = "New first name ";
    s.form.FormLabel[2] = "Last name";
    s.form.FormLabel[3] = "File name";
    s.form.FormLabel[4] = "Password ";
    s.form.FormValue[1] = PadTo(s.chosen.ChosenFirstName, FirstNameWidth);
    s.form.FormValue[2] = PadTo(s.chosen.ChosenLastName, LastNameWidth);
    s.form.FormValue[3] = PadTo(s.chosen.ChosenDataFile, DataFileNameWidth);
    s.form.FormValue[4] = PadTo(s.chosen.ChosenPassword, PersonPasswordWidth);
    s.form.FormMasked.fill(false);
    s.form.FormMasked[4] = true;
    s.form.FormValueColumn = 18;
    s.form.FormUpperCase = true;

    EditForm(s);

    s.form.FormUpperCase = false;
    s.config.FormHasNoPaths = true;
    RemoveBlanks(s);
    s.chosen.ChosenFirstName = s.form.FormValue[1];
    s.chosen.ChosenLastName = s.form.FormValue[2];
    s.chosen.ChosenDataFile = s.form.FormValue[3];
    s.chosen.ChosenPassword = s.form.FormValue[4];

    // The name is kept either way (the file may be copied in later), but a slip is said now rather
    // than met at the person's next day form, which would find nothing.
    const std::string stem = TrimRight(s.chosen.ChosenDataFile);
    if (IsUsableDataFileName(stem)) {
        const FileResult found = s.files.TestOpen(s.config.Config.peoplePath + stem + ".PRS");
        if (found.error == doserr::FileNotFound || found.error == doserr::PathNotFound) {
            s.screen.Cls();
            s.screen.Print("No data file " + stem + ".PRS in " + s.config.Config.peoplePath + " yet",
                           LineEnd);
            PressAnyKey(s);
        }
    }

    PersonnelRecord r{s.chosen.ChosenLastName, s.chosen.ChosenFirstName,
                      ScramblePassword(PadTo(s.chosen.ChosenPassword, PersonPasswordWidth)),
                      s.chosen.ChosenDataFile};
    const std::string bytes = EncodePersonnelRecord(r);
    // Still the directory the pick list chose from, with the trap off since.
    if (Trapped(s, TrapOff(), [&] { return s.files.WriteRecord(s.chosen.ChosenPerson, bytes); }))
        Trapped(s, TrapOff(), [&] { return s.files.Sync(); });
}

// The names of the refused items as one row can hold them: "Fat", "Fat and Iron", "Fat, Iron and
// Zinc", or, when `room` is short, as many as fit and "and 2 more".
std::string NameList(const std::vector<std::string>& names, size_t room) {
    auto list = [&](size_t shown) {
        std::string out;
        for (size_t i = 0; i < shown; ++i) {
            const bool last = i + 1 == shown && shown == names.size();
            out += (i == 0 ? "" : last ? " and " : ", ") + names[i];
        }
        if (shown < names.size()) out += " and " + std::to_string(names.size() - shown) + " more";
        return out;
    };
    for (size_t shown = names.size(); shown > 1; --shown)
        if (list(shown).size() <= room) return list(shown);
    return list(1);
}

// A value that is not a number, or that no field can hold (the form keeps 6 characters, so 99999
// can be typed), gets its old text back and the form opens again; the notice names every such
// item. Returns false when every value can be stored.
bool RefuseUnusableValues(ProgramState& s, const DayRecord& day) {
    std::vector<std::string> names;
    bool notANumber = false, outOfRange = false;
    for (size_t i = FirstFormItem; i <= LastFormItem; ++i) {
        const size_t field = i + 1;
        int16_t v = 0;
        const bool number = IsDayValueText(s.form.FormValue[field]);
        if (number && ParseDayValue(s.form.FormValue[field], v)) continue;
        s.form.FormValue[field] = DayValueText(day[i]);
        names.push_back(ItemNameOfLabel(s.person.NutrientItemTable[field]));
        (number ? outOfRange : notANumber) = true;
    }
    if (names.empty()) return false;
    const bool one = names.size() == 1;
    std::string rule;
    if (notANumber && outOfRange)
        rule = one ? " must be a number from -32768 to 32767" : " must be numbers from -32768 to 32767";
    else if (notANumber)
        rule = one ? " must be a number" : " must be numbers";
    else
        rule = " must lie within -32768 to 32767";
    const std::string tail = rule + (one ? "; old value kept. Any key " : "; old values kept. Any key ");
    // One row: 79 columns, so that the last one never makes the screen scroll.
    constexpr size_t Row = 79;
    const std::string text = " " + NameList(names, Row - 1 - tail.size()) + tail;
    s.screen.Locate(25, 1);
    s.screen.Color(colour::White, colour::Red);
    s.screen.Print(text.substr(0, Row));
    s.screen.Color(colour::White, colour::Black);
    WaitKey(s);
    return true;
}

void EditDayItems(ProgramState& s) {
    s.person.CurrentDataFile = TrimRight(s.chosen.ChosenDataFile);
    DataFileOpen opened = OpenPersonDataFile(s, MissingFile::Silent);
    const TrapScope scope = DataFileScope(s, MissingFile::Silent);
    if (opened == DataFileOpen::UnsafeName && !s.person.CurrentDataFile.empty())
        RefuseDataFileName(s, s.person.CurrentDataFile);
    if (opened != DataFileOpen::Opened) return;

    do {
        s.calendar.WorkDay = s.menu.LastDay;
        EnterDate(s, s.calendar.WorkDay, s.calendar.DateParts,
                  "What date do you want to change data items on? ", s.calendar.WorkDateText);
        s.menu.CurrentDateText = s.calendar.WorkDateText;
        s.menu.LastDay = s.calendar.WorkDay;
        const int recordNumber = s.calendar.WorkDay;
        if (recordNumber < 1 || recordNumber > 366) return;

        std::string bytes;
        bool pastEnd = false;
        if (!Trapped(s, scope, [&] { return s.files.ReadRecord(recordNumber, bytes, &pastEnd); })) return;
        DayRecord day = DecodeDayRecord(bytes);

        s.form.FormFieldCount = DayFormFields;
        for (size_t i = 1; i <= DayFormFields; ++i) {
            s.form.FormLabel[i] = s.person.NutrientItemTable[i];
            s.form.FormValue[i] = DayValueText(day[i - 1]);
            s.form.FormMasked[i] = false;
        }
        s.form.FormValueColumn = 60;
        s.form.FormUpperCase = false;
        do {
            EditForm(s);
        } while (RefuseUnusableValues(s, day));

        s.screen.Cls();
        // Field 1 and fields 25 to 30 belong to the suite's other programs: kept as read.
        for (size_t i = FirstFormItem; i <= LastFormItem; ++i) ParseDayValue(s.form.FormValue[i + 1], day[i]);
        const std::string out = EncodeDayRecord(day);
        if (Trapped(s, scope, [&] { return s.files.WriteRecord(recordNumber, out); }))
            Trapped(s, scope, [&] { return s.files.Sync(); });

        s.screen.Print("Change another date?  Y/[N] ");
        AskYesNo(s);
    } while (s.prompt.YesNoAnswer);
}

// No question is asked before the range is zeroed, so the status row at least says what goes.
std::string SayWhatIsZeroed(ProgramState& s, int startDay, int endDay) {
    const std::string who =
        TrimRight(TrimRight(s.chosen.ChosenFirstName) + " " + TrimRight(s.chosen.ChosenLastName));
    const std::string days = startDay == endDay
                                 ? "Day " + std::to_string(startDay)
                                 : "Days " + std::to_string(startDay) + " to " + std::to_string(endDay);
    s.screen.Locate(24, 1);
    s.screen.Print(std::string(79, ' '));
    s.screen.Locate(24, 1);
    s.screen.Print(days + " of " + who);
    return days + " of " + who;
}

void ZeroDayRange(ProgramState& s) {
    s.calendar.WorkDay = s.menu.LastDay;
    EnterDate(s, s.calendar.WorkDay, s.calendar.DateParts,
              "What date do you want to start setting data to zero? ", s.calendar.WorkDateText);
    const int startDay = s.calendar.WorkDay;
    EnterDate(s, s.calendar.WorkDay, s.calendar.DateParts,
              "What date do you want to stop setting data to zero? ", s.calendar.WorkDateText);
    const int endDay = s.calendar.WorkDay;

    s.person.CurrentDataFile = TrimRight(s.chosen.ChosenDataFile);
    DataFileOpen opened = OpenPersonDataFile(s, MissingFile::Silent);
    const TrapScope scope = DataFileScope(s, MissingFile::Silent);
    if (opened == DataFileOpen::UnsafeName && !s.person.CurrentDataFile.empty())
        RefuseDataFileName(s, s.person.CurrentDataFile);
    if (opened != DataFileOpen::Opened) return;

    if (startDay > endDay) {
        s.screen.Locate(11, 1);
        s.screen.Print("Sorry, the ending date must be after the starting date. ? ");
        LineInput(s);
        return;
    }

    const std::string dataFile = s.config.Config.peoplePath + s.person.CurrentDataFile + ".PRS";
    std::vector<std::string> kept;
    if (!KeepBackups(s, {dataFile}, &kept)) return;
    const std::string zeroed = SayWhatIsZeroed(s, startDay, endDay);
    // Each day keeps its own reserved fields (1 and 25 to 30); only the items are zeroed.
    for (int n = startDay; n <= endDay; ++n) {
        std::string bytes;
        if (!Trapped(s, scope, [&] { return s.files.ReadRecord(n, bytes); })) continue;
        DayRecord day = DecodeDayRecord(bytes);
        for (size_t i = FirstFormItem; i <= LastFormItem; ++i) day[i] = 0;
        const std::string out = EncodeDayRecord(day);
        Trapped(s, scope, [&] { return s.files.WriteRecord(n, out); });
    }
    if (Trapped(s, scope, [&] { return s.files.Sync(); }))
        SayWhatWasDone(s, zeroed + " set to zero", {dataFile}, kept);
}

}  // namespace

// Option 1 meets a missing file without the disk dialogue: it says so itself.
void ChangeIndividual(ProgramState& s) {
    if (!ChoosePerson(s, MissingFile::Silent)) return;

    s.screen.Cls();
    for (const char* line :
         {"Change data on an individual", "", "What do you want to do?  (Enter number)", "",
          " 1  Change name, data file, password", " 2  Change data item in his data storage file",
          " 3  Set part of your data back to zero", "",
          "Note: changing the data file does NOT rename the data file.  It",
          "      only allows the individual to use someone elses data file.", ""})
        s.screen.Print(line, LineEnd);
    s.screen.Locate(s.screen.Row(), 11);
    PressAnyKey(s);

    if (s.prompt.LastKey == "1")
        EditPersonRecord(s);
    else if (s.prompt.LastKey == "2")
        EditDayItems(s);
    else if (s.prompt.LastKey == "3")
        ZeroDayRange(s);
}

}  // namespace nu
