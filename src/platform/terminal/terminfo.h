#pragma once
// What the renderer needs to know of a terminal beyond ANSI cursor moves and colours: whether it
// erases in the current background colour (bce) and which erase sequences it has. Read from the
// terminal's compiled terminfo entry by a small reader of its own, so the program maps no curses
// library for three answers.
#include <string>
#include <string_view>

namespace nu {

struct EraseCaps {
    bool bce = false;  // erased cells take the current background colour
    bool el = false;   // ESC [ K erases to the end of the line
    bool ech = false;  // ESC [ n X erases n cells
};

// The answers of one compiled entry (the legacy and the 32-bit number format); all false for
// anything that is not a well-formed entry.
EraseCaps ParseTerminfo(std::string_view entry);

// Looks the entry of `term` up where ncurses does ($TERMINFO, ~/.terminfo, $TERMINFO_DIRS, then
// /etc/terminfo, /lib/terminfo, /usr/share/terminfo). No entry found: no erase sequences, which is
// always right, only longer.
EraseCaps ReadTerminfo(const std::string& term);

}  // namespace nu
