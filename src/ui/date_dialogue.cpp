/*
 * Lets the user step a date with the arrow keys until Enter or Esc accepts the one shown.
 * DateDialogue keeps the working date in dateParts and loops: DrawDate shows it, a key or hot key
 * arrives, the step is applied to the highlighted part, and PutDateRight repairs the result before
 * the next drawing. The steps arrive through the shared fields in s.keys, which are cleared on
 * each pass so that none counts twice.
 */
#include <string>

#include "colours.h"
#include "text.h"
#include "ui/date_entry.h"
#include "ui/waits.h"

namespace nu {

namespace {

// The values double as indexes into dateParts. On the screen the order is day, month, year, at
// columns 1, 4 and 9.
constexpr int MonthPart = 1, DayPart = 2, YearPart = 3;
constexpr int FirstYear = 1987, LastYear = 2075;
constexpr int TabCode = 9, EnterCode = 13, EscCode = 27;

int PartColumn(int part) {
    switch (part) {
        case MonthPart:
            return 4;
        case YearPart:
            return 9;
        default:
            return 1;
    }
}

// Pads on the left, so day 5 becomes " 5" and covers both columns of a two-digit day; longer text
// is returned uncut.
std::string RightAligned(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

void DrawFixedScreen(ProgramState& s, const std::string& prompt) {
    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    s.screen.Locate(1, 20);
    s.screen.Print(std::string(60, ' '));
    s.screen.Locate(1, 20);
    s.screen.Color(colour::White, colour::Blue);
    s.screen.Print(prompt);
    s.screen.Locate(3, 3);
    s.screen.Print("Increment the date with the cursor/arrow keys.");
    s.screen.Locate(4, 10);
    s.screen.Print("<-  -> changes to day, month, year");
    s.screen.Locate(5, 6);
    s.screen.Print("Press <CR> to indicate the date is correct");

    // The lock reminders show the state read when the menu was last drawn; they are not redrawn.
    s.screen.Locate(20, 1);
    s.screen.Print(s.keys.DedicatedArrowPad ? "Use dedicated arrow pad" : "Use arrows on Numeric Pad");
    if (s.keys.DedicatedArrowPad) {
        const bool warn = s.keys.DedicatedArrowPad && !s.keys.NumLockOn;
        s.screen.Color(warn ? colour::LightCyan + colour::Blink : colour::LightCyan, colour::Black);
        s.screen.Locate(21, 27);
        s.screen.Print(std::string(warn ? "Please put " : "") + "NUM Lock on");
    }
    const bool capsWarn = s.keys.DedicatedArrowPad && s.keys.CapsLockOn;
    s.screen.Color(capsWarn ? colour::LightCyan + colour::Blink : colour::LightCyan, colour::Black);
    s.screen.Locate(20, 27);
    s.screen.Print(std::string(capsWarn ? "Please put " : "") + "CAPS Lock off");
}

void DrawDate(ProgramState& s, const std::array<int, 11>& parts, int highlighted) {
    const int month = parts[1], day = parts[2], year = parts[3];
    auto draw = [&](int part, const std::string& text) {
        if (part == highlighted)
            s.screen.Color(colour::Red, colour::Brown);
        else
            s.screen.Color(colour::White, colour::Black);
        s.screen.Locate(7, PartColumn(part));
        s.screen.Print(text);
    };
    draw(DayPart, RightAligned(std::to_string(day), 2));
    draw(MonthPart, " " + s.calendar.MonthName[month]);
    draw(YearPart, RightAligned(std::to_string(year), 5));

    const double serial = SerialDay(year, month, day);
    const long dayOfYear = static_cast<long>(serial - SerialDay(year, 1, 1)) + 1;
    s.screen.Color(colour::White, colour::Black);
    s.screen.Locate(7, 15);
    // The trailing blanks wipe the rest of a longer name, as when WEDNESDAY gives way to FRIDAY.
    s.screen.Print("Which is a " + s.calendar.DayName[WeekdayOfSerial(serial)] + "     ");
    s.screen.Locate(9, 15);
    // Wide enough to wipe a longer day number shown before (339 to 5 when December turns to January).
    s.screen.Print("Which is Julian " + PadTo(NumText(dayOfYear), 5));
    s.screen.Locate(7, PartColumn(highlighted));
}

// Every step is followed by these, in this order, so no impossible date is ever shown. Day and
// month changes never carry into the year.
void PutDateRight(ProgramState& s, std::array<int, 11>& parts) {
    int& month = parts[1];
    int& day = parts[2];
    int& year = parts[3];
    // February is set anew for the current year before any day is checked. Division by 4 is enough
    // for 1987 to 2075, since 2000 is a leap year and no other century year falls in that range.
    s.calendar.MonthLength[2] = year % 4 == 0 ? 29 : 28;
    if (month < 1) month = 12;
    if (month > 12) month = 1;
    // Stepping on from 31 JAN gives day 32, which becomes 1 FEB. A month step from 31 JAN lands on
    // 31 FEB, which becomes 1 MAR.
    if (day > s.calendar.MonthLength[month]) {
        day = 1;
        month += 1;
    }
    // The month is stepped back and wrapped before its length is looked up, which keeps the index
    // between 1 and 12. Day 0 of JAN goes to month 0, then 12, and ends as 31 DEC of the same
    // year; 32 DEC likewise ends as 1 JAN.
    if (day < 1) month -= 1;
    if (month < 1) month = 12;
    if (month > 12) month = 1;
    if (day < 1) day = s.calendar.MonthLength[month];
    // Going past the last year wraps to the first, but going below the first stays there.
    if (year > LastYear) year = FirstYear;
    if (year < FirstYear) year = FirstYear;
}

}  // namespace

void DateDialogue(ProgramState& s, int& dayNumber, std::array<int, 11>& dateParts, const std::string& prompt,
                  std::string& dateText) {
    // dayNumber counts from DateBase, the day before 1 January of the clock's year, so 32 opens on
    // 1 FEB.
    const Date first = DateOfSerial(s.calendar.DateBase + dayNumber);
    dateParts[1] = first.month;
    dateParts[2] = first.day;
    dateParts[3] = first.year;
    int part = DayPart;
    DrawFixedScreen(s, prompt);

    for (;;) {
        s.keys.HorizontalStep = 0;
        s.keys.VerticalStep = 0;
        s.keys.HotKeyCode = HotKey::None;
        DrawDate(s, dateParts, part);

        std::string key;
        // A hot key may arrive without a key text, so either one ends the wait. One that carries
        // no step just leads to a redraw.
        do {
            key = PollKey(s);
        } while (key.empty() && s.keys.HotKeyCode == HotKey::None);

        int partStep = s.keys.HorizontalStep;
        if (!key.empty()) {
            const int code = key.size() == 1 ? static_cast<unsigned char>(key[0]) : 0;
            if (code == EnterCode || code == EscCode) break;
            if (code == TabCode) partStep = 1;
        }
        // A step of -1, which moves the menu highlight up, raises the value here because it is
        // subtracted. It goes to the part that was highlighted when the key came, before the
        // highlight moves.
        const int valueStep = s.keys.VerticalStep;
        switch (part) {
            case MonthPart:
                dateParts[1] -= valueStep;
                break;
            case DayPart:
                dateParts[2] -= valueStep;
                break;
            default:
                dateParts[3] -= valueStep;
                break;
        }
        // Right runs day, month, year; Left the other way round.
        part -= partStep;
        if (part < MonthPart) part = YearPart;
        if (part > YearPart) part = MonthPart;
        PutDateRight(s, dateParts);
    }

    const int month = dateParts[1], day = dateParts[2], year = dateParts[3];
    // The caller gets the day within the chosen year, so 1 FEB returns 32.
    dayNumber = static_cast<int>(SerialDay(year, month, day) - SerialDay(year, 1, 1)) + 1;
    dateText = DateText(s, Date{month, day, year});
}

}  // namespace nu
