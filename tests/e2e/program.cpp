/*
 * Turns the emulated screen of a PtyTerminal into yes-or-no answers about the main menu, so the
 * tests need not know its layout. StartAtMenu launches the program and hands over to WaitForMenu,
 * which has the terminal pump output until MenuComplete accepts the screen, then lets the rest of
 * the burst arrive. Rows and columns count from 1, and colours are DOS colour numbers.
 */
#include "program.h"

#include <gtest/gtest.h>

#include <ctime>

namespace nu::e2e {

const char* const MenuLines[10] = {
    "What would you like to do?",
    "   1 - Change data (name, password, set data file to zero)",
    "   2 - Remove a person from the Personnel directory",
    "   3 - Remove a food category from the Food directory",
    "   4 - Change NUTRONA settings (location of data files, password, etc)",
    "   5 - Save current information on data files on a disk in primary drive!",
    "   6 - Display data files",
    "   7 - Start a new Configuration file, Personnel Directory, or Food Directory",
    "   8 - Select the initial person to enter data on",
    "   9 - Return to Central Menu ",
};

std::string TodayText() {
    static const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                   "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0 and so indexes the table directly, while tm_year counts from 1900: 90
    // gives 1990. The day is not padded.
    return " " + std::to_string(local.tm_mday) + " " + months[local.tm_mon] + " " +
           std::to_string(local.tm_year + 1900);
}

int HighlightedOption(const PtyTerminal& t) {
    int found = 0;
    for (int n = 1; n <= 9; ++n) {
        // Option n stands on row n + 7, and its first cell speaks for the whole line. A second
        // match turns the result into -1, and further matches keep it there.
        if (t.Fg(n + 7, 1) == 4 && t.Bg(n + 7, 1) == 6) found = found == 0 ? n : -1;
    }
    return found;
}

bool MenuComplete(const PtyTerminal& t) {
    if (t.Text(7, 1, 26) != MenuLines[0]) return false;
    for (int n = 1; n <= 9; ++n) {
        // From column 7 on: what the green number and the highlight leave of the line alike.
        std::string rest = std::string(MenuLines[n]).substr(6);
        if (t.Text(n + 7, 7, static_cast<int>(rest.size())) != rest) return false;
    }
    // Asking for more than 0 refuses a screen with no highlight as well as one with several.
    return t.Text(23, 6, static_cast<int>(HotKeyHint.size())) == HotKeyHint && HighlightedOption(t) > 0;
}

bool WaitForMenu(PtyTerminal& t, Millis deadline) {
    bool ok = t.WaitFor([&] { return MenuComplete(t); }, deadline);
    if (ok) t.WaitQuiet();
    return ok;
}

::testing::AssertionResult ShowsIn(const PtyTerminal& t, int row, int col, const std::string& text, int fg,
                                   int bg) {
    // Bytes are counted as cells here, so `text` has to be plain ASCII.
    int len = static_cast<int>(text.size());
    if (t.Text(row, col, len) != text)
        return ::testing::AssertionFailure() << "row " << row << " col " << col << " shows \""
                                             << t.Text(row, col, len) << "\", not \"" << text << "\"";
    for (int c = col; c < col + len; ++c) {
        if (t.FgBlink(row, c) != fg || t.Bg(row, c) != bg)
            return ::testing::AssertionFailure()
                   << "row " << row << " col " << c << " is " << t.FgBlink(row, c) << " on " << t.Bg(row, c)
                   << ", not " << fg << " on " << bg;
    }
    return ::testing::AssertionSuccess();
}

bool ScreenContains(const PtyTerminal& t, const std::string& text) {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += t.Text(r, 1, 80);
    return all.find(text) != std::string::npos;
}

::testing::AssertionResult StartAtMenu(PtyTerminal& t, const StartOptions& options) {
    t.Start(options);
    if (!WaitForMenu(t)) return ::testing::AssertionFailure() << "no main menu\n" << t.Dump();
    return ::testing::AssertionSuccess();
}

}  // namespace nu::e2e
