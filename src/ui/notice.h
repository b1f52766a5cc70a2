#pragma once
// One problem, one notice: its texts on rows of their own, then PRESS ANY KEY and one key.
#include <string>
#include <vector>

#include "state.h"

namespace nu {

// `text` cut into rows of at most `width` columns, only between words; a word wider than a row is
// cut where the row ends.
std::vector<std::string> WrapWords(const std::string& text, size_t width);

// Shows `texts` (each starting a row of its own, broken between words) below what the screen shows,
// starting on a fresh row, then PRESS ANY KEY, and waits for one key. When the rows below are too
// few, the notice takes the bottom rows instead, so nothing above it scrolls away.
void ShowNotice(ProgramState& s, const std::vector<std::string>& texts);

}  // namespace nu
