/*
 * Runs start-up and the main menu with scripted keys and then examines the screen, the program
 * state and the recorded process starts. MenuFixture writes a configuration of the wanted kind
 * before start-up reads it. A run normally ends when the queued keys are used up: the keyboard
 * throws, run() catches that, and the screen stays as it was while the program waited. A program
 * exit passes through run(), so the tests that expect one wrap the call in ExpectExit.
 */
#include "shell/shell.h"

#include "builders.h"
#include "files/config.h"
#include "fixture.h"

namespace nu {
namespace {

using test::Fixture;
using test::KeysExhausted;
namespace key = test::key;

// The four states that the menu and its gate tell apart: no file, a file of another version, a
// file marked not configured, and a usable one.
enum class Cnf { Missing, Old, NotConfigured, Current };

struct MenuFixture : Fixture {
    // The configuration is taken by value because the chosen state is laid over it. A test can
    // thus supply its own passwords and still ask for a certain kind of file.
    explicit MenuFixture(Cnf cnf = Cnf::Current, build::Config c = {}) {
        if (cnf == Cnf::Old) c.version = "VERSION 1.9";
        if (cnf == Cnf::NotConfigured) c.notConfigured = true;
        if (cnf != Cnf::Missing) write("NU2-FIG.CNF", build::ConfigFile(c));
    }
    // Start-up and the menu, until the queued keys run out.
    void run() {
        // Begins with StartUp on each call, so a test that wants to go on from the present state
        // has to call MainMenu itself.
        try {
            StartUp(state);
            MainMenu(state);
        } catch (const KeysExhausted&) {
        }
    }
    // Option n stands on row n + 7, and the highlight is recognised by its colours in column 1.
    // The result is 0 when no line is highlighted and -1 when several are, so a highlight left
    // behind by a move fails the test.
    int highlightedOption() const {
        int found = 0;
        for (int option = 1; option <= 9; ++option)
            if (fg(option + 7, 1) == 4 && bg(option + 7, 1) == 6) found = found ? -1 : option;
        return found;
    }
};

const std::string NoFileStatus = "NO   Configuration file available on this directory";

// The queue is empty, so the run stops at the menu's first wait and the screen is the freshly
// drawn menu.
TEST(MainMenu, DrawsTitleDateStatusOptionsAndWarnings) {
    MenuFixture f(Cnf::Current);
    f.run();
    EXPECT_EQ(f.text(1, 30, 20), "NUTRONA VERSION 2.3A");
    EXPECT_EQ(f.fg(1, 30), 7);
    EXPECT_EQ(f.bg(1, 30), 1);
    EXPECT_EQ(f.bg(1, 29), 0);
    EXPECT_EQ(f.text(4, 32, 17), "UTILITIES SECTION");
    EXPECT_EQ(f.bg(4, 32), 1);
    EXPECT_EQ(f.text(4, 65, 12), " 15 MAR 1991");
    EXPECT_EQ(f.row(5), "Configuration file available");
    EXPECT_EQ(f.row(7), "What would you like to do?");
    EXPECT_EQ(f.row(16), "    9  Return to Central Menu");  // the green number covers digit and dash
    // Starts at 2 because option 1 carries the highlight and has other colours. Column 5 holds the
    // coloured digit, and column 8 shows that the colour ends before the text.
    for (int option = 2; option <= 9; ++option) {
        EXPECT_EQ(f.text(option + 7, 4, 3), " " + std::to_string(option) + " ");
        EXPECT_EQ(f.fg(option + 7, 5), 2) << option;
        EXPECT_EQ(f.fg(option + 7, 8), 7) << option;
    }
    EXPECT_EQ(f.highlightedOption(), 1);
    EXPECT_EQ(f.text(8, 1, 7), "   1 - ");  // the highlighted line shows its own digit and dash
    EXPECT_EQ(f.text(17, 8, 53), "WARNING. 2, 3, & 7   ERASES CURRENT FILES IN CATEGORY");
    EXPECT_EQ(f.bg(17, 8), 4);
    EXPECT_EQ(f.row(18), "Master Password NOT required to do any of these items");
    EXPECT_EQ(f.row(19), "  recommend this program be stored seperately from others");
    EXPECT_EQ(f.text(20, 1, 23), "Use dedicated arrow pad");
    EXPECT_EQ(f.text(21, 5, 19), "F2 change arrow pad");
    EXPECT_EQ(f.row(23), "GREEN indicates a HOT KEY. No Return required");
    EXPECT_EQ(f.fg(23, 1), 2);
    EXPECT_EQ(f.fg(23, 6), 7);
}

TEST(MainMenu, StatusRowAndFirstHighlightFollowTheConfiguration) {
    // With no file, this notice is written over the longer NoFileStatus. It covers the first 31
    // characters, so the row ends in "le on this directory", which is what substr leaves for the
    // expected value.
    const std::string notConfigured = "PROGRAM HAS NOT BEEN CONFIGURED";
    struct Case {
        Cnf cnf;
        std::string row5;
        int highlight;
    } cases[] = {
        {Cnf::Missing, notConfigured + NoFileStatus.substr(notConfigured.size()), 1},
        {Cnf::Old, "Configuration file available", 1},
        {Cnf::NotConfigured, notConfigured, 4},
        {Cnf::Current, "Configuration file available", 1},
    };
    for (const auto& c : cases) {
        MenuFixture f(c.cnf);
        f.run();
        EXPECT_EQ(f.row(5), c.row5) << static_cast<int>(c.cnf);
        EXPECT_EQ(f.highlightedOption(), c.highlight) << static_cast<int>(c.cnf);
        // Derived from the expected text, so the warning colours are required where the notice
        // appears and refused where it does not.
        bool marked = c.row5.starts_with(notConfigured);
        EXPECT_EQ(f.fg(5, 1) == 0 && f.bg(5, 1) == 4, marked);
    }
}

// Nine steps down from option 1 pass 9 and arrive at 1 again; one step up from 1 gives 9.
TEST(MainMenu, UpAndDownMoveTheHighlightWithWrapAround) {
    MenuFixture nine;
    for (int i = 0; i < 9; ++i) nine.keys({key::Down});
    nine.run();
    EXPECT_EQ(nine.highlightedOption(), 1);
    EXPECT_EQ(nine.fg(9, 5), 2);  // option 2 got its green digit back

    MenuFixture up;
    up.keys({key::Up});
    up.run();
    EXPECT_EQ(up.highlightedOption(), 9);
}

// Uses the state whose first place is 4. Two steps lead to 6, and a return to 4 shows that the
// redraw goes back to this state's own starting option and not simply to 1.
TEST(MainMenu, OtherKeysRedrawWithTheHighlightBackOnItsFirstPlace) {
    for (const auto& other : std::vector<test::KeyItem>{"0", "x", key::F1, key::Esc}) {
        MenuFixture f(Cnf::NotConfigured);
        f.keys({key::Down, key::Down, other});
        f.run();
        EXPECT_EQ(f.highlightedOption(), 4);
    }
}

TEST(MainMenu, F2SwitchesTheArrowPadAndRedraws) {
    MenuFixture f;
    f.keys({key::Down, key::F2});
    f.run();
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);
    // The hot key must be used up by the switch, or the menu would act on it again at its next
    // look.
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::None);
    EXPECT_EQ(f.text(20, 1, 25), "Use arrows on Numeric Pad");
    EXPECT_EQ(f.highlightedOption(), 1);
    // Now the numeric pad's keys move the highlight and the dedicated arrows do not.
    MenuFixture g;
    // After the switch the dedicated Down is ignored and the numeric pad's Down counts, so the
    // highlight goes from 1 to 2. If both counted it would be on 3.
    g.keys({key::F2, key::Down, key::NumPad(scan::Down)});
    g.run();
    EXPECT_EQ(g.highlightedOption(), 2);
}

// The wanted Num Lock state depends on the keyboard: on with the dedicated pad, off with the
// numeric one. A reminder shows colour 27 where a correct state shows 11, so the same lock setting
// can give either colour.
TEST(MainMenu, KeyboardBlockRemindsOfLocksInTheWrongState) {
    struct Case {
        bool enhanced, numLock, caps;
        std::string row20, row21;
        int numColour, capsColour;
    } cases[] = {
        {true, true, false, "Use dedicated arrow pad   CAPS Lock off",
         "    F2 change arrow pad   NUM Lock On", 11, 11},
        {true, false, false, "Use dedicated arrow pad   CAPS Lock off",
         "    F2 change arrow pad   Please put NUM Lock On", 27, 11},
        {true, true, true, "Use dedicated arrow pad   Please put CAPS Lock off",
         "    F2 change arrow pad   NUM Lock On", 11, 27},
        {false, true, false, "Use arrows on Numeric Pad CAPS Lock off",
         "    F2 change arrow pad   Please Put Num Lock Off", 27, 11},
        {false, false, false, "Use arrows on Numeric Pad CAPS Lock off",
         "    F2 change arrow pad   Num Lock Off", 11, 11},
    };
    for (const auto& c : cases) {
        MenuFixture f;
        // Set before the run, because start-up also takes its choice of arrow pad from the
        // enhanced flag.
        f.keyboard.locks = LockState{c.enhanced, c.numLock, c.caps};
        f.run();
        EXPECT_EQ(f.row(20), c.row20);
        EXPECT_EQ(f.row(21), c.row21);
        EXPECT_EQ(f.fg(21, 27), c.numColour);
        EXPECT_EQ(f.fg(20, 27), c.capsColour);
        EXPECT_EQ(f.fg(21, 5), 5);
    }
}

// Six options are tried against three unusable states. The opening lines name the problem, and the
// closing lines are shared.
TEST(MainMenu, GateRefusesOptionsThatNeedAUsableConfiguration) {
    const std::vector<std::string> closing = {"You require a current version to perform any activities.",
                                              "I recommend you search for the current version.",
                                              "If that fails, you must make a NEW configuration file."};
    struct Case {
        Cnf cnf;
        std::vector<std::string> opening;
    } cases[] = {
        {Cnf::Missing,
         {"", "You do not have a configuration file on this directory", "",
          "You MUST configure the program first"}},
        {Cnf::Old, {"You have a configuration file, but it is not the current version.", ""}},
        {Cnf::NotConfigured, {"", "You MUST configure the program first"}},
    };
    for (const auto& c : cases) {
        for (const char* option : {"2", "3", "5", "6", "7", "8"}) {
            MenuFixture f(c.cnf);
            f.keys({option});
            f.run();
            std::vector<std::string> expected = c.opening;
            expected.insert(expected.end(), closing.begin(), closing.end());
            for (size_t i = 0; i < expected.size(); ++i)
                EXPECT_EQ(f.row(static_cast<int>(i) + 1), expected[i]) << option << "\n" << f.dump();
            // The prompt's row follows from the length of the message: seven lines put it on row
            // 10, five lines on row 8.
            int prompt = static_cast<int>(expected.size()) + 3;
            EXPECT_EQ(f.text(prompt, 13, 14), " PRESS ANY KEY") << f.dump();
        }
    }
}

TEST(MainMenu, EnterTakesTheHighlightedOption) {
    // A missing file makes the choice visible without running the option: the gate refuses 5, and
    // MenuChoice keeps the number.
    MenuFixture f(Cnf::Missing);
    f.keys({key::Down, key::Down, key::Down, key::Down, key::Enter});  // option 5
    f.run();
    EXPECT_EQ(f.state.menu.MenuChoice, 5);
    EXPECT_EQ(f.row(2), "You do not have a configuration file on this directory");
}

TEST(MainMenu, AfterARefusalAKeyBringsTheMenuBack) {
    MenuFixture f(Cnf::Missing);
    f.keys({"6", "x"});
    f.run();
    EXPECT_EQ(f.text(1, 30, 20), "NUTRONA VERSION 2.3A");
    // The redrawn menu starts with no choice, so the refused option cannot be taken a second time.
    EXPECT_EQ(f.state.menu.MenuChoice, 0);
}

TEST(MainMenu, F2LeftOverFromAWaitRedrawsAtOnceAndLosesNoKey) {
    // F2 pressed at the refusal's PRESS ANY KEY: the menu comes back with the other pad, and the
    // next digit chooses as usual.
    MenuFixture f(Cnf::Missing);
    // The last 5 is the real check. If the leftover F2 swallowed a key, the menu would still be on
    // the screen and no second refusal would appear.
    f.keys({"5", key::F2, "x", "5"});
    f.run();
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);
    EXPECT_EQ(f.state.menu.MenuChoice, 5) << f.dump();
    EXPECT_EQ(f.row(2), "You do not have a configuration file on this directory") << f.dump();
}

TEST(MainMenu, ArrowsLeftOverFromAWaitDoNotMoveTheFreshMenu) {
    // Up or Down pressed at the refusal's PRESS ANY KEY, which ignores them.
    struct Case {
        Cnf cnf;
        const char* refused;
        std::vector<test::KeyItem> arrows;
        // The option that must be highlighted after the return. A leftover Up would show up as 9
        // in place of 1, or as 3 in place of 4.
        int first;
    };
    for (const Case& c :
         {Case{Cnf::Missing, "5", {key::Up}, 1}, Case{Cnf::Missing, "6", {key::Down, key::Down}, 1},
          Case{Cnf::NotConfigured, "2", {key::Up}, 4}}) {
        MenuFixture f(c.cnf);
        f.keys({c.refused});
        f.keys(c.arrows);
        f.keys({"x"});
        f.run();
        EXPECT_EQ(f.highlightedOption(), c.first) << c.refused << "\n" << f.dump();
        // The pending step itself must be gone, not just unused so far, or a later read could
        // still apply it.
        EXPECT_EQ(f.state.keys.VerticalStep, 0);
    }
}

TEST(MainMenu, CtrlCClearsTheScreenAndEndsWithoutTheCentralMenu) {
    MenuFixture f;
    // The central menu could be started here, so the empty call list means that Ctrl-C really
    // passes it by.
    f.write("NUTR.EXE", "#!/bin/sh\n");
    f.keys({key::Down, key::CtrlC});
    ProgramExit e = test::ExpectExit([&] {
        StartUp(f.state);
        MainMenu(f.state);
    });
    EXPECT_EQ(e.status, 0);
    EXPECT_TRUE(f.process.calls.empty());
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.row(r), "");
}

TEST(NewFilesMenu, ShowsTheChoicesAndReturnsOnAnyOtherKey) {
    MenuFixture f;
    f.keys({"7", "4"});
    f.run();
    // Back at the menu: the submenu's screen has gone.
    EXPECT_EQ(f.text(1, 30, 20), "NUTRONA VERSION 2.3A");

    // A second run stops inside the submenu, whose screen the first run has already left. The
    // default usable file is needed, since the gate would refuse option 7 otherwise.
    MenuFixture g;
    g.keys({"7"});
    g.run();
    EXPECT_EQ(g.row(1), "");
    EXPECT_EQ(g.row(2), "What is your desire?");
    EXPECT_EQ(g.row(3), "   1 - Start a new Configuration file");
    EXPECT_EQ(g.row(4), "   2 - Start a new Personnel directory");
    EXPECT_EQ(g.row(5), "   3 - Start a new Food directory");
    EXPECT_EQ(g.text(6, 8, 54), "WARNING. 1 , 2, & 3   ERASES CURRENT FILES IN CATEGORY");
    EXPECT_EQ(g.fg(6, 8), 0);
    EXPECT_EQ(g.bg(6, 8), 4);
    EXPECT_EQ(g.row(7), "   4 - Return to Main Menu");
    EXPECT_EQ(g.row(8), "             PRESS ANY KEY");
}

TEST(ReturnToCentralMenu, StartsNutrExeFromTheCurrentDirectory) {
    MenuFixture f;
    f.write("nutr.exe", "#!/bin/sh\n");  // a host copy in lower case is found too
    f.keys({"9"});
    ProgramExit e = test::ExpectExit([&] { f.run(); });
    EXPECT_EQ(e.status, 0);
    ASSERT_EQ(f.process.calls.size(), 1u);
    // The recorded path has the name as it is spelled on the host, so the search ignores case but
    // the start uses the real file.
    EXPECT_EQ(f.process.calls[0], (f.dir.path() / "nutr.exe").string());
}

// A user may point NUTR.EXE at a wrapper that starts the suite's central menu.
TEST(ReturnToCentralMenu, NutrExeMayBeALinkToTheProgramToStart) {
    MenuFixture f;
    f.write("wrapper.sh", "#!/bin/sh\n");
    // The target is relative, so it is resolved in the directory that holds the link.
    std::filesystem::create_symlink("wrapper.sh", f.host("NUTR.EXE"));
    f.keys({"9"});
    ProgramExit e = test::ExpectExit([&] { f.run(); });
    EXPECT_EQ(e.status, 0);
    ASSERT_EQ(f.process.calls.size(), 1u);
    // The link's own path is started, not the path of its target.
    EXPECT_EQ(f.process.calls[0], (f.dir.path() / "NUTR.EXE").string());
}

TEST(ReturnToCentralMenu, AFailedStartIsReportedAndTheMenuComesBack) {
    MenuFixture f(Cnf::Missing);  // option 9 passes the gate in every state
    f.write("NUTR.EXE", "");
    // Makes the recorded start fail with this error number, whose system text then appears in the
    // message.
    f.process.result = 8;  // ENOEXEC
    f.keys({"9"});
    f.run();
    EXPECT_EQ(f.row(1), "Unable to start NUTR.EXE: Exec format error");
    f.keys({"x"});
    try {
        // Entered directly, because run() would repeat start-up and hide whether the menu works
        // after the failed start.
        MainMenu(f.state);
    } catch (const KeysExhausted&) {
    }
    EXPECT_EQ(f.text(1, 30, 20), "NUTRONA VERSION 2.3A");
}

TEST(MasterPassword, AskedOnlyWhenPasswordsAreInUse) {
    build::Config withPasswords;
    withPasswords.passwordRequired = "Y";
    withPasswords.masterPassword = "OWL";

    MenuFixture right(Cnf::Current, withPasswords);
    // Lower-case letters match the stored OWL, so the case of the typing makes no difference.
    right.keys({"o", "w", "l", key::Enter});
    right.run();
    EXPECT_EQ(right.text(1, 30, 20), "NUTRONA VERSION 2.3A");

    MenuFixture wrongOnce(Cnf::Current, withPasswords);
    // The second try has no Enter, which holds the screen at the prompt with the message and three
    // masked characters in view.
    wrongOnce.keys({"cat", key::Enter, "OWL"});
    wrongOnce.run();
    EXPECT_EQ(wrongOnce.text(12, 20, 32), "Wrong password, please try again");
    EXPECT_EQ(wrongOnce.text(10, 37, 3), "***");  // typed characters never show

    // The third wrong answer ends the program with status 1, before the menu is reached.
    MenuFixture wrong(Cnf::Current, withPasswords);
    wrong.keys({"a", key::Enter, "b", key::Enter, "c", key::Enter});
    ProgramExit e = test::ExpectExit([&] { wrong.run(); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "wrong master password given three times");

    // No keys are given, so seeing the menu proves that nothing was asked.
    MenuFixture without(Cnf::Current);
    without.run();
    EXPECT_EQ(without.text(1, 30, 20), "NUTRONA VERSION 2.3A");
}

}  // namespace
}  // namespace nu
