/*
 * Typed characters are appended to the caller's string until a key ends the entry.
 */
#pragma once
#include <string>

#include "state.h"

namespace nu {

enum class LetterCase { AsTyped, Upper };

void EnterText(ProgramState& s, std::string& text, const TextEntrySettings& entry,
               const std::string& exitKeys, LetterCase letters);

}  // namespace nu
