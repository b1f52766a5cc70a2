/*
 * Breaks message texts into rows that fit the screen and shows them as a block that ends in the
 * key prompt. ShowNotice wraps each text with WrapWords, places and blanks the block's rows,
 * prints the lines and lets PressAnyKey do the waiting.
 */
#include "ui/notice.h"

#include <algorithm>

#include "ui/waits.h"

namespace nu {

std::vector<std::string> WrapWords(const std::string& text, size_t width) {
    std::vector<std::string> rows;
    std::string row;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty()) continue;
        // The 1 is the joining blank. At width 5, "abcdefg hi" gives "abcde", and then "fg hi",
        // since 2 + 1 + 2 is not over 5.
        if (!row.empty() && row.size() + 1 + word.size() > width) {
            rows.push_back(row);
            row.clear();
        }
        while (word.size() > width) {
            if (!row.empty()) rows.push_back(row);
            rows.push_back(word.substr(0, width));
            word.erase(0, width);
            row.clear();
        }
        row += (row.empty() ? "" : " ") + word;
    }
    // An empty text, or one of blanks only, still yields one empty row.
    if (!row.empty() || rows.empty()) rows.push_back(row);
    return rows;
}

void ShowNotice(ProgramState& s, const std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (const auto& text : texts)
        for (auto& line : WrapWords(text, TextScreen::Cols)) lines.push_back(std::move(line));
    // One row more for PRESS ANY KEY; a notice never fills the whole screen.
    if (static_cast<int>(lines.size()) > TextScreen::Rows - 1) lines.resize(TextScreen::Rows - 1);
    const int needed = static_cast<int>(lines.size()) + 1;

    // A cursor past column 1 means the row may hold text, so the notice starts one row lower.
    int row = s.screen.Col() == 1 ? s.screen.Row() : s.screen.Row() + 1;
    if (row + needed - 1 > TextScreen::Rows) row = TextScreen::Rows - needed + 1;
    // Rows of its own: nothing of what stood there is left to run into its words.
    for (int r = row; r < row + needed; ++r) {
        s.screen.Locate(r, 1);
        s.screen.Print(std::string(TextScreen::Cols, ' '));
    }
    for (const auto& line : lines) {
        s.screen.Locate(row++, 1);
        s.screen.Print(line);
    }
    s.screen.Locate(row, 1);
    PressAnyKey(s);
    if (row < TextScreen::Rows) s.screen.Locate(row + 1, 1);
}

}  // namespace nu
