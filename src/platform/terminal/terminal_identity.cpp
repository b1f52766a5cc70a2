#include "platform/terminal/terminal_identity.h"

#include <cctype>
#include <cstdlib>
#include <string_view>

namespace nu {

namespace {

// The terminal's name in an XTVERSION reply: "kitty(0.26.5)", "foot(1.16.2)", "WezTerm 20240203",
// "tmux 3.4", lower case.
std::string NameOf(std::string_view version) {
    std::string name;
    for (char c : version) {
        if (c == '(' || c == ' ') break;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// Terminals whose kitty key events carry the Caps Lock and Num Lock bits whenever the lock is on.
bool KnownToSendLockBits(const std::string& name) {
    return name == "kitty" || name == "foot" || name == "ghostty";
}

// The secondary device attributes tmux ('T') and GNU screen ('S') give in place of the terminal's.
constexpr int TmuxType = 84, ScreenType = 83;

}  // namespace

TerminalEnv TerminalEnv::FromProcess() {
    TerminalEnv env;
    if (const char* t = std::getenv("TERM")) env.term = t;
    env.kittyWindow = std::getenv("KITTY_WINDOW_ID") != nullptr;
    env.multiplexer = std::getenv("TMUX") != nullptr || std::getenv("STY") != nullptr;
    return env;
}

bool SendsLockBits(const TerminalEnv& env, const TerminalAnswers& answers) {
    // A multiplexer answers for itself and passes on keys in its own way, whatever terminal is
    // outside; its environment may be left over from the terminal it was started in.
    if (env.multiplexer || answers.secondaryType == TmuxType || answers.secondaryType == ScreenType)
        return false;
    if (!answers.version.empty()) return KnownToSendLockBits(NameOf(answers.version));
    // A kitty too old to answer XTVERSION: its own TERM and window id, which it sets for the shell
    // it starts, and which ssh does not pass on.
    return env.term == "xterm-kitty" && env.kittyWindow;
}

}  // namespace nu
