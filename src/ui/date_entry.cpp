/*
 * Fills the calendar tables and supplies the working date: from the clock on the first request,
 * from the dialogue on later ones, with DateReady telling the two apart. The tables must be filled
 * before a date is turned into text.
 */
#include "ui/date_entry.h"

#include "text.h"

namespace nu {

void ReadCalendarTables(ProgramState& s) {
    s.screen.Cls();
    s.calendar.MonthLength = {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    s.calendar.MonthName = {"",    "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    s.calendar.DayName = {"", "SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
    s.calendar.MonthHeader = "   JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC";
}

std::string DateText(const ProgramState& s, const Date& d) {
    // Month names sit four characters apart after three blanks: month 1 starts at offset 3, month
    // 2 at 7. NumStr's leading blank separates the year.
    return NumStr(d.day) + " " + s.calendar.MonthHeader.substr(static_cast<size_t>(4 * d.month - 1), 3) +
           NumStr(d.year);
}

void EnterDate(ProgramState& s, int& dayNumber, std::array<int, 11>& dateParts, const std::string& prompt,
               std::string& dateText) {
    if (s.calendar.DateReady) {
        DateDialogue(s, dayNumber, dateParts, prompt, dateText);
        return;
    }
    s.calendar.DateReady = true;
    Date today = s.clock.Today();
    // The base is the day before 1 January, so 1 January gets day number 1.
    s.calendar.DateBase = SerialDay(today.year, 1, 1) - 1;
    dateParts[1] = today.month;
    dateParts[2] = today.day;
    dateParts[3] = today.year;
    dayNumber = static_cast<int>(SerialDay(today.year, today.month, today.day) - s.calendar.DateBase);
    dateText = DateText(s, today);
}

}  // namespace nu
