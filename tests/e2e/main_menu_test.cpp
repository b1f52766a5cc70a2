// The main menu of the real program in a real terminal: start-up on each kind of configuration
// file, the highlight, the configuration gate and every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

const std::string NoConfigStatus = "NO   Configuration file available on this directory";
const std::string ConfigStatus = "Configuration file available";

struct StartCase {
    const char* name;
    std::optional<build::Config> config;
    std::string row5;
    bool notConfiguredRule;
    int highlight;
};

std::vector<StartCase> StartCases() {
    build::Config old;
    old.version = "VERSION 1.9";
    build::Config unconfigured;
    unconfigured.notConfigured = true;
    return {
        {"no configuration file", std::nullopt,
         NotConfiguredRule + NoConfigStatus.substr(NotConfiguredRule.size()), true, 1},
        {"current and configured", build::Config{}, ConfigStatus, false, 1},
        {"old version", old, ConfigStatus, false, 1},
        {"marked not configured", unconfigured, NotConfiguredRule, true, 4},
    };
}

TEST(MainMenu, DrawsEveryRowOnEachKindOfConfiguration) {
    for (const auto& c : StartCases()) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        if (c.config) WriteConfig(t, *c.config);
        ASSERT_TRUE(StartAtMenu(t));

        EXPECT_TRUE(ShowsIn(t, 1, 30, "NUTRONA VERSION 2.3A", 7, 1)) << t.Dump();
        EXPECT_EQ(t.Bg(1, 29), 0);
        EXPECT_EQ(t.Bg(1, 50), 0);
        // The credits: any text, centred, in the title colours.
        std::string credits = t.Row(2).substr(t.Row(2).find_first_not_of(' '));
        ASSERT_FALSE(credits.empty());
        int half = static_cast<int>(credits.size()) / 2;
        int start = 40 - (credits.size() % 2 == 0 ? half : (half % 2 == 0 ? half : half + 1));
        EXPECT_TRUE(ShowsIn(t, 2, start, credits, 7, 1)) << t.Dump();
        EXPECT_TRUE(ShowsIn(t, 4, 32, "UTILITIES SECTION", 7, 1));
        EXPECT_TRUE(ShowsIn(t, 4, 65, TodayText(), 7, 0));

        EXPECT_EQ(t.Row(5), c.row5);
        if (c.notConfiguredRule) {
            EXPECT_TRUE(ShowsIn(t, 5, 1, NotConfiguredRule, 0, 4));
            EXPECT_EQ(t.Bg(5, 32), 0);
        } else {
            EXPECT_TRUE(ShowsIn(t, 5, 1, c.row5, 7, 0));
        }

        EXPECT_TRUE(ShowsIn(t, 7, 1, MenuLines[0], 7, 0));
        EXPECT_EQ(HighlightedOption(t), c.highlight);
        for (int n = 1; n <= 9; ++n) {
            SCOPED_TRACE("option " + std::to_string(n));
            std::string line = MenuLines[n];
            if (n == c.highlight) {
                // The highlight shows the line's own digit and dash.
                EXPECT_TRUE(ShowsIn(t, n + 7, 1, line, 4, 6));
            } else {
                EXPECT_TRUE(ShowsIn(t, n + 7, 1, "   ", 7, 0));
                EXPECT_TRUE(ShowsIn(t, n + 7, 4, " " + std::to_string(n) + " ", 2, 0));
                EXPECT_TRUE(ShowsIn(t, n + 7, 7, line.substr(6), 7, 0));
            }
        }

        EXPECT_TRUE(ShowsIn(t, 17, 8, "WARNING. 2, 3, & 7   ERASES CURRENT FILES IN CATEGORY", 7, 4));
        EXPECT_EQ(t.Row(18), "Master Password NOT required to do any of these items");
        EXPECT_EQ(t.Row(19), "  recommend this program be stored seperately from others");
        // A terminal that reports no lock state: dedicated pad, Num Lock on, Caps Lock off.
        EXPECT_TRUE(ShowsIn(t, 20, 1, "Use dedicated arrow pad", 5, 0));
        EXPECT_TRUE(ShowsIn(t, 20, 27, "CAPS Lock off", 11, 0));
        EXPECT_TRUE(ShowsIn(t, 21, 5, "F2 change arrow pad", 5, 0));
        EXPECT_TRUE(ShowsIn(t, 21, 27, "NUM Lock On", 11, 0));
        EXPECT_TRUE(ShowsIn(t, 23, 1, "GREEN", 2, 0));
        EXPECT_TRUE(ShowsIn(t, 23, 6, HotKeyHint, 7, 0));
        EXPECT_TRUE(t.AltScreen());
    }
}

TEST(MainMenu, ArrowsMoveTheHighlightWithWrapAround) {
    PtyTerminal t;
    WriteConfig(t);
    ASSERT_TRUE(StartAtMenu(t));
    for (int i = 1; i <= 9; ++i) {
        int expected = i % 9 + 1;
        t.Send(Key::Down);
        ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == expected; })) << "Down " << i << "\n"
                                                                                 << t.Dump();
    }
    // Back on option 1; the line it left shows its green number again.
    EXPECT_TRUE(ShowsIn(t, 16, 4, " 9 ", 2, 0));
    t.Send(Key::Up);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 9; })) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 16, 1, MenuLines[9], 4, 6));
    EXPECT_TRUE(ShowsIn(t, 8, 4, " 1 ", 2, 0));
}

TEST(MainMenu, EnterTakesTheHighlightAndOtherKeysPutItBack) {
    PtyTerminal t;
    ASSERT_TRUE(StartAtMenu(t));  // no configuration: the gate refuses 5
    for (int i = 0; i < 4; ++i) t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 5; })) << t.Dump();
    t.Type("x");  // not a choice: the menu is drawn again with the highlight on option 1
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 1; })) << t.Dump();
    for (int i = 0; i < 4; ++i) t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 5; })) << t.Dump();
    t.Send(Key::Enter);
    ASSERT_TRUE(t.WaitForText(2, 1, "You do not have a configuration file on this directory")) << t.Dump();
}

struct GateCase {
    const char* name;
    std::optional<build::Config> config;
    std::vector<std::string> rows;  // rows 1.. of the refusal
};

TEST(MainMenu, GateRefusesOptionFiveWithItsReasons) {
    build::Config old;
    old.version = "VERSION 1.9";
    build::Config unconfigured;
    unconfigured.notConfigured = true;
    const std::vector<std::string> closing = {"You require a current version to perform any activities.",
                                              "I recommend you search for the current version.",
                                              "If that fails, you must make a NEW configuration file.", "",
                                              ""};
    auto with = [&](std::vector<std::string> head) {
        head.insert(head.end(), closing.begin(), closing.end());
        return head;
    };
    const std::vector<GateCase> cases = {
        {"no configuration file", std::nullopt,
         with({"", "You do not have a configuration file on this directory", "",
               "You MUST configure the program first"})},
        {"old version", old, with({"You have a configuration file, but it is not the current version.", ""})},
        {"marked not configured", unconfigured, with({"", "You MUST configure the program first"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        if (c.config) WriteConfig(t, *c.config);
        ASSERT_TRUE(StartAtMenu(t));
        t.Type("5");
        int pressRow = static_cast<int>(c.rows.size()) + 1;
        ASSERT_TRUE(t.WaitForText(pressRow, 13, " PRESS ANY KEY")) << t.Dump();
        t.WaitQuiet();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(t.Row(static_cast<int>(i) + 1), c.rows[i]) << t.Dump();
        EXPECT_EQ(t.Row(pressRow), "             PRESS ANY KEY");
        for (int r = pressRow + 1; r <= 25; ++r) EXPECT_EQ(t.Row(r), "") << "row " << r;
        t.Type("q");
        ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
        EXPECT_EQ(HighlightedOption(t), c.config && c.config->notConfigured ? 4 : 1);
    }
}

TEST(MainMenu, F2SwitchesTheArrowPadAndBack) {
    PtyTerminal t;
    WriteConfig(t);
    ASSERT_TRUE(StartAtMenu(t));
    t.Send(Key::F2);
    ASSERT_TRUE(t.WaitForText(20, 1, "Use arrows on Numeric Pad")) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 20, 1, "Use arrows on Numeric Pad", 6, 0));
    // Num Lock is taken as on, so the numeric pad asks for it off, blinking.
    EXPECT_TRUE(ShowsIn(t, 21, 27, "Please Put ", 27, 0)) << t.Dump();
    EXPECT_TRUE(ShowsIn(t, 21, 38, "Num Lock Off", 27, 0));
    EXPECT_EQ(HighlightedOption(t), 1);
    // This terminal cannot tell its keypad from its arrow pad: its arrows act for the numeric pad
    // now, as they did for the dedicated one.
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
    t.Send(Key::F2);
    ASSERT_TRUE(t.WaitForText(20, 1, "Use dedicated arrow pad  ")) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 21, 27, "NUM Lock On", 11, 0));
    const int from = HighlightedOption(t);
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == from + 1; })) << t.Dump();
}

TEST(MainMenu, EndsCleanlyOnCtrlCAndOnSignals) {
    struct Case {
        const char* name;
        int signal;  // 0: Ctrl-C typed at the menu
    };
    for (Case c :
         {Case{"Ctrl-C", 0}, Case{"SIGTERM", SIGTERM}, Case{"SIGHUP", SIGHUP}, Case{"SIGINT", SIGINT}}) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        WriteConfig(t);
        ASSERT_TRUE(StartAtMenu(t));
        EXPECT_FALSE(t.TermiosBack());  // the program runs the terminal raw
        if (c.signal == 0)
            t.Ctrl('c');
        else
            t.Signal(c.signal);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        if (c.signal == 0) {
            EXPECT_TRUE(st.exited);
            EXPECT_EQ(st.code, 0);
        } else {
            // Either way of reporting death by a signal is fine: the signal itself, or 128 + it.
            EXPECT_TRUE((st.signaled && st.signal == c.signal) || (st.exited && st.code == 128 + c.signal))
                << "exited " << st.exited << " code " << st.code << " signal " << st.signal;
        }
        EXPECT_TRUE(t.TermiosBack());
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.CursorVisible());
        // The central menu is not started.
        EXPECT_FALSE(t.Exists("NUTR.EXE"));
    }
}

TEST(MainMenu, SpeaksTheKittyKeyboardProtocolWhereTheTerminalDoes) {
    PtyTerminal t;
    WriteConfig(t);
    ASSERT_TRUE(StartAtMenu(t, StartOptions{.args = {}, .answerKitty = true}));
    EXPECT_GE(t.KittyQueries(), 1);
    ASSERT_GE(t.KittyDepth(), 1u) << "no kitty flags pushed";
    t.Send(Key::Down);  // with the Num Lock modifier the terminal reports
    EXPECT_NE(t.LastSent(), "\x1b[B");
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
    // The lock state comes with the keys: a key pressed with Num Lock off shows the reminder.
    t.SetLocks(false, false);
    t.Send(Key::Down);  // no hot key now: an ordinary key, the menu is drawn again
    ASSERT_TRUE(t.WaitForText(21, 27, "Please put NUM Lock On")) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 21, 27, "Please put ", 27, 0));
    EXPECT_EQ(HighlightedOption(t), 1);
    t.Ctrl('c');
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(t.KittyDepth(), 0u) << "kitty flags left pushed";
    EXPECT_TRUE(t.TermiosBack());
}

TEST(MainMenu, KittyWithNumLockOffFromTheStartIsBelievedWhereTheTerminalIsKnownToSendLockBits) {
    struct Case {
        const char* what;
        std::string version, term;
        std::vector<std::string> env;
        bool trusted;
    };
    const std::vector<Case> cases = {
        {"kitty answers XTVERSION", "kitty(0.26.5)", "xterm-kitty", {}, true},
        {"kitty too old to answer, known by its environment", "", "xterm-kitty", {"KITTY_WINDOW_ID=1"}, true},
        {"kitty's environment, but tmux sits in between",
         "",
         "xterm-kitty",
         {"KITTY_WINDOW_ID=1", "TMUX=/tmp/tmux-1000/default,1,0"},
         false},
        {"a terminal that gives no name", "", "xterm-256color", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PtyTerminal t;
        WriteConfig(t);
        t.SetLocks(false, false);  // Num Lock off before the program starts
        StartOptions options{.args = {}, .answerKitty = true};
        options.version = c.version;
        options.term = c.term;
        options.env = c.env;
        ASSERT_TRUE(StartAtMenu(t, options));
        ASSERT_GE(t.KittyDepth(), 1u) << "no kitty flags pushed";
        t.Send(Key::Down);
        ASSERT_EQ(t.LastSent(), "\x1b[B");  // no lock bit: that is how Num Lock off looks
        if (c.trusted) {
            // Not a hot key: an ordinary key, the menu is drawn again with the reminder blinking.
            ASSERT_TRUE(t.WaitForText(21, 27, "Please put NUM Lock On")) << t.Dump();
            t.WaitQuiet();
            EXPECT_TRUE(ShowsIn(t, 21, 27, "Please put ", 27, 0));
            EXPECT_EQ(HighlightedOption(t), 1);
        } else {
            // Today's rule for terminals that may never send the lock bits: Num Lock counts as on.
            ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
            EXPECT_TRUE(ShowsIn(t, 21, 27, "NUM Lock On", 11, 0));
        }
        t.Ctrl('c');
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        EXPECT_EQ(st.code, 0);
        EXPECT_EQ(t.KittyDepth(), 0u) << "kitty flags left pushed";
    }
}

// Over a slow line the answers to the start-up questions come late: the menu is there before
// them, and they still bring the kitty protocol and the trusted lock bits when they come.
TEST(MainMenu, TheFirstFrameComesBeforeTheTerminalAnswersAndLateAnswersStillCount) {
    PtyTerminal t;
    WriteConfig(t);
    t.SetLocks(false, false);
    StartOptions options{.args = {}, .answerKitty = true};
    options.version = "kitty(0.26.5)";
    options.holdAnswers = true;
    t.Start(options);
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    t.WaitQuiet(700ms);  // longer than the program ever waited for answers
    EXPECT_EQ(t.KittyDepth(), 0u);
    t.ReleaseAnswers();
    ASSERT_TRUE(t.WaitFor([&] { return t.KittyDepth() == 1; })) << "the late answers were not taken";
    t.Send(Key::Down);
    ASSERT_EQ(t.LastSent(), "\x1b[B");  // Num Lock off: no lock bit
    ASSERT_TRUE(t.WaitForText(21, 27, "Please put NUM Lock On")) << t.Dump();
    EXPECT_EQ(HighlightedOption(t), 1);
    t.Ctrl('c');
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(t.KittyDepth(), 0u) << "kitty flags left pushed";
}

TEST(MainMenu, EscapeWaitMsFromTheSettingsFileHoldsASlowSequenceTogether) {
    PtyTerminal t;
    WriteConfig(t);
    t.WriteFile("NUTRUTIL.INI", "EscapeWaitMs = 1500\n");
    ASSERT_TRUE(StartAtMenu(t));
    ASSERT_EQ(HighlightedOption(t), 1);
    t.SendRaw("\x1b");
    t.WaitQuiet(250ms);  // longer than the default wait of 50 ms
    t.SendRaw("[B");
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
    t.Ctrl('c');
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_EQ(st.code, 0);
}

TEST(CommandLine, VersionHelpAndUsageErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        bool wantsOut;  // something on standard output (else on standard error)
    };
    const std::vector<Case> cases = {
        {"--version", {"--version"}, 0, true},
        {"--help", {"--help"}, 0, true},
        {"unknown argument", {"--frobnicate"}, 2, false},
        {"a stray word", {"menu"}, 2, false},
        {"no terminal", {}, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal dir;
        PlainRun run = RunWithoutTerminal(NU_BINARY, c.args, dir.Dir());
        EXPECT_TRUE(run.status.exited);
        EXPECT_EQ(run.status.code, c.code) << run.out << run.err;
        if (c.wantsOut) {
            EXPECT_FALSE(run.out.empty());
        } else {
            EXPECT_TRUE(run.out.empty()) << run.out;
            EXPECT_FALSE(run.err.empty());
        }
        if (c.args == std::vector<std::string>{"--version"}) {
            EXPECT_NE(run.out.find(NU_VERSION), std::string::npos) << run.out;
        }
    }
}

TEST(CommandLine, RefusesATerminalThatCannotPlaceTheCursor) {
    for (const char* term : {"dumb", ""}) {
        SCOPED_TRACE(std::string("TERM=") + term);
        PtyTerminal t;
        StartOptions options;
        options.term = term;
        t.Start(options);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        EXPECT_TRUE(st.exited);
        EXPECT_EQ(st.code, 2);
        EXPECT_TRUE(t.TermiosBack());
        EXPECT_FALSE(t.Row(1).empty()) << "no message";
    }
}

}  // namespace
}  // namespace nu::e2e
