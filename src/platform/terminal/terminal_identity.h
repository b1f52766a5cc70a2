#pragma once
// Which terminal the program runs in, from what the terminal says of itself and from the
// environment, for the one thing that cannot be asked: whether its kitty key events carry the lock
// bits whenever a lock is on, or never (Alacritty) - the two look the same while the locks
// are off. See docs/terminals.md.
#include <string>

namespace nu {

struct TerminalEnv {
    std::string term;          // TERM
    bool kittyWindow = false;  // KITTY_WINDOW_ID is set: kitty started the shell
    bool multiplexer = false;  // TMUX or STY is set: tmux or GNU screen sits in between

    static TerminalEnv FromProcess();
};

struct TerminalAnswers {
    std::string version;     // the XTVERSION reply, "kitty(0.26.5)"; empty when none came
    int secondaryType = -1;  // the first number of the secondary device attributes; -1 when none came
};

// Whether the terminal is one known to send the lock bits with its kitty key events.
bool SendsLockBits(const TerminalEnv& env, const TerminalAnswers& answers);

}  // namespace nu
