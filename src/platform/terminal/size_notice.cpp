/*
 * Builds the wordings from the actual and the needed size and picks the first that fits both ways,
 * falling back on a cut-off size.
 */
#include "platform/terminal/size_notice.h"

#include <algorithm>

#include "platform/terminal/screen.h"

namespace nu {

std::vector<std::string> SizeNotice(int cols, int rows) {
    const std::string size = std::to_string(cols) + "x" + std::to_string(rows);
    const std::string needed = std::to_string(TextScreen::Cols) + "x" + std::to_string(TextScreen::Rows);
    const std::string is = "The terminal is " + size;
    // Order matters, from fullest to shortest, since the first fit is taken.
    const std::vector<std::vector<std::string>> wordings = {
        {is + ".", "Please make it at least 80 columns wide and 25 rows high.", "Ctrl-C ends the program."},
        {is + ".", "It needs at least " + needed + ".", "Ctrl-C ends the program."},
        {is + "; it needs " + needed + ".", "Ctrl-C ends the program."},
        {is + "; it needs " + needed + ". Ctrl-C ends the program."},
        {"Terminal " + size + ",", "needs " + needed + ".", "Ctrl-C ends."},
        {"Needs " + needed},
        {needed},
    };
    // At 40x10 the first wording fails on its 57-character line and the second is taken; at 40x2
    // that has a line too many, so the third is. No columns or no rows rule out every wording.
    for (const auto& lines : wordings) {
        if (static_cast<int>(lines.size()) > rows) continue;
        bool fits = std::all_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return static_cast<int>(line.size()) <= cols;
        });
        if (fits) return lines;
    }
    // Not even the size fits: as much of it as does, rather than the end of a sentence.
    return {needed.substr(0, static_cast<size_t>(std::max(cols, 0)))};
}

}  // namespace nu
