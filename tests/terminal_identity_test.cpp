/*
 * Checks when a terminal's lock bits are believed, and how the environment behind that decision is
 * gathered. The first test hands SendsLockBits made-up environments and answers, so it doesn't
 * depend on the terminal it runs in. The second changes the real process environment and reads it
 * through TerminalEnv::FromProcess, with ScopedEnv restoring the variables afterwards.
 */
#include "platform/terminal/terminal_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace nu {
namespace {

TEST(TerminalIdentity, OnlyTerminalsKnownToSendLockBitsAreTrustedAndNeverThroughAMultiplexer) {
    struct Case {
        const char* what;
        TerminalEnv env;
        TerminalAnswers answers;
        bool trusted;
    };
    const TerminalEnv plain{"xterm-256color", false, false};
    // An old kitty that gives no name is accepted only with both its TERM and a window id; the
    // cases below drop one at a time and expect a refusal.
    const TerminalEnv kittyEnv{"xterm-kitty", true, false};
    const std::vector<Case> cases = {
        {"kitty names itself", plain, {"kitty(0.26.5)", 1}, true},
        {"foot names itself", {"foot", false, false}, {"foot(1.16.2)", 1}, true},
        {"Ghostty names itself", plain, {"ghostty 1.0.1", 1}, true},
        {"the name in any case", plain, {"Kitty(0.35.2)", 1}, true},
        {"WezTerm is not known to send them", plain, {"WezTerm 20240203-110809-5046fc22", 1}, false},
        {"nor is a terminal that gives no name", plain, {"", 1}, false},
        {"a name that only starts like kitty", plain, {"kittyclone(1.0)", 1}, false},
        {"an old kitty by its environment", kittyEnv, {"", 1}, true},
        {"kitty's TERM alone, as ssh passes it on", {"xterm-kitty", false, false}, {"", 1}, false},
        {"a window id under another TERM", {"xterm-256color", true, false}, {"", 1}, false},
        {"kitty's environment inside tmux", {"xterm-kitty", true, true}, {"", 1}, false},
        {"tmux answering for itself", plain, {"tmux 3.4", 84}, false},
        {"tmux by its device type though kitty's name comes through", kittyEnv, {"kitty(0.26.5)", 84}, false},
        {"GNU screen by its device type", kittyEnv, {"", 83}, false},
        {"a multiplexer in the environment over kitty's own answer",
         {"xterm-kitty", true, true},
         {"kitty(0.26.5)", 1},
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(SendsLockBits(c.env, c.answers), c.trusted) << c.what;
}

// Sets the variables a test needs and puts back what the process had.
class ScopedEnv {
  public:
    // The values are copied into strings because a later setenv or unsetenv may invalidate the
    // pointers getenv returned.
    ScopedEnv() {
        for (const char* name : Names)
            if (const char* v = std::getenv(name)) saved_[name] = v;
    }
    ~ScopedEnv() {
        for (const char* name : Names) {
            auto it = saved_.find(name);
            // A name absent from the map was unset at the start, so it is removed again rather
            // than left empty.
            if (it != saved_.end())
                ::setenv(name, it->second.c_str(), 1);
            else
                ::unsetenv(name);
        }
    }

  private:
    // Only these names are restored; a test that changes another variable must add it here.
    static constexpr const char* Names[] = {"TERM", "KITTY_WINDOW_ID", "TMUX", "STY"};
    std::map<std::string, std::string> saved_;
};

TEST(TerminalIdentity, TheEnvironmentIsReadFromTheProcess) {
    // Declared before the first change, so its destructor restores the environment however the
    // test ends.
    ScopedEnv restore;
    ::setenv("TERM", "xterm-kitty", 1);
    ::setenv("KITTY_WINDOW_ID", "3", 1);
    ::unsetenv("TMUX");
    ::unsetenv("STY");
    TerminalEnv env = TerminalEnv::FromProcess();
    EXPECT_EQ(env.term, "xterm-kitty");
    EXPECT_TRUE(env.kittyWindow);
    EXPECT_FALSE(env.multiplexer);
    ::setenv("STY", "1234.pts-0.host", 1);
    EXPECT_TRUE(TerminalEnv::FromProcess().multiplexer);
    ::unsetenv("STY");
    ::setenv("TMUX", "/tmp/tmux-1000/default,1,0", 1);
    // STY was cleared first, so TMUX alone must account for the result.
    EXPECT_TRUE(TerminalEnv::FromProcess().multiplexer);
    ::unsetenv("TMUX");
    ::unsetenv("KITTY_WINDOW_ID");
    // TERM is still xterm-kitty here, so the flag has to follow the window id.
    EXPECT_FALSE(TerminalEnv::FromProcess().kittyWindow);
}

}  // namespace
}  // namespace nu
