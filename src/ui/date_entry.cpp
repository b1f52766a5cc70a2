#include "ui/date_entry.h"

#include "rounding.h"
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

double SerialDay(int year, int month, int day) {
    // The year is offset by 1900 (a multiple of 4), which keeps the leap years right.
    double t = year + 1900;
    return 367 * t - FloorOf(7 * (t + FloorOf((month + 9) / 12.0)) / 4) + FloorOf(275.0 * month / 9) + day;
}

Date DateOfSerial(double n) {
    double a = n + 32;
    double b = FloorOf((a - 122.1) / 365.25);
    double e = FloorOf((a - FloorOf(365.25 * b)) / 30.6001);
    double d = a - FloorOf(365.25 * b) - FloorOf(30.6001 * e);
    int m = static_cast<int>(e) - 1;
    if (m > 12) m -= 12;
    int y = static_cast<int>(b) - (m > 2 ? 1900 : 1899);
    return Date{m, static_cast<int>(d), y};
}

int WeekdayOfSerial(double n) {
    long k = static_cast<long>(n) - 1419758 + 4;
    long w = ((k % 7) + 7) % 7;
    return static_cast<int>(w) + 1;
}

std::string DateText(const ProgramState& s, const Date& d) {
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
    s.calendar.DateBase = SerialDay(today.year, 1, 1) - 1;
    dateParts[1] = today.month;
    dateParts[2] = today.day;
    dateParts[3] = today.year;
    dayNumber = static_cast<int>(SerialDay(today.year, today.month, today.day) - s.calendar.DateBase);
    dateText = DateText(s, today);
}

}  // namespace nu
