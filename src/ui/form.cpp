// Placeholder until this module is built; every function here does nothing yet.
#include "ui/form.h"

namespace nu {

void EditForm(ProgramState&) {}
}  // namespace nu
