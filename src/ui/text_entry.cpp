// Placeholder until this module is built; every function here does nothing yet.
#include "ui/text_entry.h"

namespace nu {

void EnterText(ProgramState&, std::string&, int, int, int, const std::string&, const std::string&) {}
}  // namespace nu
