#pragma once
// What the end-to-end tests share about the program itself: starting it on chosen files, knowing
// when the main menu is complete, and reading its highlight.
#include <gtest/gtest.h>

#include <string>

#include "builders.h"
#include "pty_terminal.h"

namespace nu::e2e {

extern const char* const MenuLines[10];
inline const std::string NotConfiguredRule = "PROGRAM HAS NOT BEEN CONFIGURED";
inline const std::string HotKeyHint = " indicates a HOT KEY. No Return required";

// Today as the menu shows it on row 4: " 5 JAN 1990".
std::string TodayText();

// Whether the screen shows a whole main menu: every menu line, the hot-key hint and a highlight.
bool MenuComplete(const PtyTerminal& t);

// Waits for a whole main menu: every menu line, the hot-key hint and a highlight, then for the end
// of the burst the program sent.
bool WaitForMenu(PtyTerminal& t, Millis deadline = 5000ms);

// The option whose menu line is in the highlight colour (4 on 6); 0 for none, -1 for several.
int HighlightedOption(const PtyTerminal& t);

// Whether every cell of `text` from (row, col) is `text` in colour fg on bg.
::testing::AssertionResult ShowsIn(const PtyTerminal& t, int row, int col, const std::string& text, int fg,
                                   int bg);

// Whether the screen holds `text`, read row after row as one text (so a line that wrapped counts).
bool ScreenContains(const PtyTerminal& t, const std::string& text);

// Writes NU2-FIG.CNF into the program's directory.
inline void WriteConfig(PtyTerminal& t, const build::Config& c = {}) {
    t.WriteFile("NU2-FIG.CNF", build::ConfigFile(c));
}

// Starts the program and waits for its main menu.
::testing::AssertionResult StartAtMenu(PtyTerminal& t, const StartOptions& options = {});

}  // namespace nu::e2e
