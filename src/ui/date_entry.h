#pragma once
#include <array>
#include <string>

#include "calendar.h"
#include "state.h"

namespace nu {

void ReadCalendarTables(ProgramState& s);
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
