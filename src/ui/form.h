#pragma once
#include "state.h"

namespace nu {

inline constexpr char MaskCharacter = '*';

// Overwrite editor of FormFieldCount one-line fields, until F10.
void EditForm(ProgramState& s);

}  // namespace nu
