#pragma once
#include <array>
#include <string>

#include "state.h"

namespace nu {

void ReadCalendarTables(ProgramState& s);
// Serial day number of a date (four-digit year).
double SerialDay(int year, int month, int day);
// Month, day and four-digit year of a serial day number.
Date DateOfSerial(double n);
// 1 = SUNDAY .. 7 = SATURDAY.
int WeekdayOfSerial(double n);
// " 5 JAN 1990"
std::string DateText(const ProgramState& s, const Date& d);

// First call of the run: takes today from the clock and returns it. Every later call: the dialogue.
void EnterDate(ProgramState& s, int& dayNumber, std::array<int, 11>& dateParts, const std::string& prompt,
               std::string& dateText);

}  // namespace nu

namespace nu {
// The dialogue itself (every call after the first).
void DateDialogue(ProgramState& s, int& dayNumber, std::array<int, 11>& dateParts, const std::string& prompt,
                  std::string& dateText);
}  // namespace nu
