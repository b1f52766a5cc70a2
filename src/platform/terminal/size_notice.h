#pragma once
// The notice a terminal smaller than the screen shows in its place: the fullest wording whose lines
// all fit the terminal, down to the size it needs, "80x25", alone.
#include <string>
#include <vector>

namespace nu {

std::vector<std::string> SizeNotice(int cols, int rows);

}  // namespace nu
