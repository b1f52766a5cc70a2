// Option 1: change a person's record, the items of chosen days, or set a range of days to zero.
#include "files/config.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "files/trap.h"
#include "ops/backup.h"
#include "ops/operations.h"
#include "ops/people_common.h"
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
    s.FormFieldCount = 4;
    s.FormLabel[1] = "New first name ";
    s.FormLabel[2] = "Last name";
    s.FormLabel[3] = "File name";
    s.FormLabel[4] = "Password ";
    s.FormValue[1] = PadTo(s.ChosenFirstName, 25);
    s.FormValue[2] = PadTo(s.ChosenLastName, 25);
    s.FormValue[3] = PadTo(s.ChosenDataFile, 8);
    s.FormValue[4] = PadTo(s.ChosenPassword, 8);
    for (auto& m : s.FormMasked) m = "N";
    s.FormMasked[4] = "Y";
    s.FormValueColumn = 18;
    s.FormUpperCase = "Y";

    EditForm(s);

    s.FormUpperCase = "N";
    s.FormHasNoPaths = "Y";
    RemoveBlanks(s);
    s.ChosenFirstName = s.FormValue[1];
    s.ChosenLastName = s.FormValue[2];
    s.ChosenDataFile = s.FormValue[3];
    s.ChosenPassword = s.FormValue[4];

    PersonnelRecord r{s.ChosenLastName, s.ChosenFirstName, ScramblePassword(PadTo(s.ChosenPassword, 8)),
                      s.ChosenDataFile};
    const std::string bytes = EncodePersonnelRecord(r);
    if (Trapped(s, [&] { return s.files.WriteRecord(s.ChosenPerson, bytes); }))
        Trapped(s, [&] { return s.files.Sync(); });
}

// What a day value may hold: blanks anywhere, an optional sign, digits, and a fraction that the
// reader rounds. Anything else is a typing slip that would otherwise be stored as 0.
bool IsWholeNumberText(const std::string& text) {
    std::string t;
    for (char c : text)
        if (c != ' ') t += c;
    if (t.empty()) return true;  // a blank field means 0
    size_t i = 0, digits = 0;
    if (t[i] == '-' || t[i] == '+') ++i;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    if (i < t.size() && t[i] == '.')
        for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
    return digits > 0 && i == t.size();
}

// An item as the notices name it: its label without the dash filler and the unit.
std::string ItemName(const std::string& label) {
    std::string name;
    for (char c : label.substr(0, label.find('('))) {
        if (c == '-' || c == '*') c = ' ';
        if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
        name += c;
    }
    return TrimRight(name);
}

// A value that is not a number, or that no field can hold (the form keeps 6 characters, so 99999
// can be typed), gets its old text back and the form opens again; returns false when every value
// can be stored.
bool RefuseUnusableValues(ProgramState& s, const DayRecord& day) {
    size_t refused = 0;
    bool notANumber = false;
    for (size_t i = 2; i <= 24; ++i) {
        int16_t v = 0;
        const bool number = IsWholeNumberText(s.FormValue[i]);
        if (number && ParseDayValue(s.FormValue[i], v)) continue;
        s.FormValue[i] = DayValueText(day[i - 1]);
        if (refused == 0) {
            refused = i;
            notANumber = !number;
        }
    }
    if (refused == 0) return false;
    s.screen.Locate(25, 1);
    s.screen.Color(7, 4);
    // The longest item name still leaves the notice on the one row.
    s.screen.Print(" " + ItemName(s.NutrientItemTable[refused]) +
                   (notANumber ? " must be a whole number" : " must lie within -32768 to 32767") +
                   "; old value kept. Any key ");
    s.screen.Color(7, 0);
    WaitKey(s);
    return true;
}

void EditDayItems(ProgramState& s) {
    s.CurrentDataFile = TrimRight(s.ChosenDataFile);
    DataFileOpen opened = OpenPersonDataFile(s);
    if (opened == DataFileOpen::UnsafeName && !s.CurrentDataFile.empty())
        RefuseDataFileName(s, s.CurrentDataFile);
    if (opened != DataFileOpen::Opened) return;

    do {
        s.WorkDay = s.LastDay;
        EnterDate(s, s.WorkDay, s.DateParts, "What date do you want to change data items on? ",
                  s.WorkDateText);
        s.CurrentDateText = s.WorkDateText;
        s.LastDay = s.WorkDay;
        const int recordNumber = s.WorkDay;
        if (recordNumber < 1 || recordNumber > 366) return;

        std::string bytes;
        bool pastEnd = false;
        if (!Trapped(s, [&] { return s.files.ReadRecord(recordNumber, bytes, &pastEnd); })) return;
        DayRecord day = DecodeDayRecord(bytes);

        s.FormFieldCount = 24;
        for (size_t i = 1; i <= 24; ++i) {
            s.FormLabel[i] = s.NutrientItemTable[i];
            s.FormValue[i] = DayValueText(day[i - 1]);
            s.FormMasked[i] = "N";
        }
        s.FormValueColumn = 60;
        s.FormUpperCase = "N";
        do {
            EditForm(s);
        } while (RefuseUnusableValues(s, day));

        s.screen.Cls();
        // Field 1 and fields 25 to 30 belong to the suite's other programs: kept as read.
        for (size_t i = 2; i <= 24; ++i) ParseDayValue(s.FormValue[i], day[i - 1]);
        const std::string out = EncodeDayRecord(day);
        if (Trapped(s, [&] { return s.files.WriteRecord(recordNumber, out); }))
            Trapped(s, [&] { return s.files.Sync(); });

        s.screen.Print("Change another date?  Y/[N] ");
        AskYesNo(s);
    } while (s.YesNoAnswer == "Y");
}

// No question is asked before the range is zeroed, so the status row at least says what goes.
void SayWhatIsZeroed(ProgramState& s, int startDay, int endDay) {
    const std::string who = TrimRight(TrimRight(s.ChosenFirstName) + " " + TrimRight(s.ChosenLastName));
    const std::string days = startDay == endDay
                                 ? "Day " + std::to_string(startDay)
                                 : "Days " + std::to_string(startDay) + " to " + std::to_string(endDay);
    s.screen.Locate(24, 1);
    s.screen.Print(std::string(79, ' '));
    s.screen.Locate(24, 1);
    s.screen.Print(days + " of " + who);
}

void ZeroDayRange(ProgramState& s) {
    s.WorkDay = s.LastDay;
    EnterDate(s, s.WorkDay, s.DateParts, "What date do you want to start setting data to zero? ",
              s.WorkDateText);
    const int startDay = s.WorkDay;
    EnterDate(s, s.WorkDay, s.DateParts, "What date do you want to stop setting data to zero? ",
              s.WorkDateText);
    const int endDay = s.WorkDay;

    s.CurrentDataFile = TrimRight(s.ChosenDataFile);
    DataFileOpen opened = OpenPersonDataFile(s);
    if (opened == DataFileOpen::UnsafeName && !s.CurrentDataFile.empty())
        RefuseDataFileName(s, s.CurrentDataFile);
    if (opened != DataFileOpen::Opened) return;

    if (startDay > endDay) {
        s.screen.Locate(11, 1);
        s.screen.Print("Sorry, the ending date must be after the starting date. ? ");
        LineInput(s);
        return;
    }

    if (!KeepBackups(s, {s.Config.peoplePath + s.CurrentDataFile + ".PRS"})) return;
    SayWhatIsZeroed(s, startDay, endDay);
    // Each day keeps its own reserved fields (1 and 25 to 30); only the items are zeroed.
    for (int n = startDay; n <= endDay; ++n) {
        std::string bytes;
        if (!Trapped(s, [&] { return s.files.ReadRecord(n, bytes); })) continue;
        DayRecord day = DecodeDayRecord(bytes);
        for (size_t i = 2; i <= 24; ++i) day[i - 1] = 0;
        const std::string out = EncodeDayRecord(day);
        Trapped(s, [&] { return s.files.WriteRecord(n, out); });
    }
    Trapped(s, [&] { return s.files.Sync(); });
}

}  // namespace

void ChangeIndividual(ProgramState& s) {
    if (!ChoosePerson(s)) return;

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

    if (s.LastKey == "1")
        EditPersonRecord(s);
    else if (s.LastKey == "2")
        EditDayItems(s);
    else if (s.LastKey == "3")
        ZeroDayRange(s);
}

}  // namespace nu
