// Placeholder until the date dialogue is built.
#include "ui/date_entry.h"

namespace nu {
void DateDialogue(ProgramState&, int&, std::array<int, 11>&, const std::string&, std::string&) {}
}  // namespace nu
