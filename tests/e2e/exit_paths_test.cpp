// The ways the program meets the world outside its screens: handing over to the central menu,
// settings it cannot read, a master password, data bytes that a terminal would obey, a terminal
// that is too small.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

// What the program said on standard error as it ended: the row that starts with its name, with
// the rows it wrapped onto.
std::string ExitMessage(const PtyTerminal& t) {
    for (int r = 1; r <= 25; ++r) {
        if (t.Row(r).rfind("nutrona-util: ", 0) != 0) continue;
        std::string text = t.Row(r);
        while (r < 25 && t.Text(r, 80, 1) != " ") text += t.Row(++r);
        return text;
    }
    return "";
}

TEST(CentralMenu, OptionNineHandsTheTerminalBackBeforeStartingIt) {
    PtyTerminal t;
    WriteConfig(t);
    // The central menu: says what terminal it was given and ends with its own status.
    t.WriteFile("NUTR.EXE",
                "#!/bin/sh\nstty -a | grep -q -- '-icanon' && echo RAW || echo COOKED\n"
                "echo CENTRAL MENU\nexit 7\n");
    std::filesystem::permissions(t.Dir() / "NUTR.EXE", std::filesystem::perms::owner_all);
    ASSERT_TRUE(StartAtMenu(t));
    pid_t pid = t.Pid();
    t.Type("9");
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 7) << "the process that ended was not the central menu";
    EXPECT_EQ(t.Pid(), pid);
    EXPECT_TRUE(ScreenContains(t, "COOKED")) << t.Dump();
    EXPECT_TRUE(ScreenContains(t, "CENTRAL MENU")) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.TermiosBack());
}

// GNU screen with "altscreen off" ignores the switch to the alternate screen and back: whatever
// the program showed last would stay under the shell's prompt.
TEST(LeavingTheScreen, NothingOfTheProgramStaysWhereTheAlternateScreenIsIgnored) {
    for (const char* term : {"xterm-256color", "screen", "linux"}) {
        for (bool menuPassed : {false, true}) {
            SCOPED_TRACE(std::string(term) + (menuPassed ? ", from option 6" : ", from the menu"));
            PtyTerminal t;
            WriteConfig(t);
            StartOptions options;
            options.term = term;
            options.altScreen = false;
            t.Start(options);
            ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
            if (menuPassed) {
                t.Type("6");
                ASSERT_TRUE(t.WaitFor([&] { return !ScreenContains(t, "What would you like to do?"); }))
                    << t.Dump();
            }
            t.Ctrl('c');
            ExitStatus st;
            ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
            EXPECT_EQ(st.code, 0);
            for (int r = 1; r <= 25; ++r)
                EXPECT_EQ(t.Row(r).find_first_not_of(' '), std::string::npos) << t.Dump();
        }
    }
}

TEST(CentralMenu, MissingCentralMenuAsksForTheDiskAndComesBack) {
    PtyTerminal t;
    WriteConfig(t);
    ASSERT_TRUE(StartAtMenu(t));
    t.Type("9");
    ASSERT_TRUE(t.WaitForText(2, 1, "NUTR.EXE is not on this disk")) << t.Dump();
    t.Type("x");  // gives up
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    EXPECT_TRUE(t.Running());
}

TEST(Settings, ADriveMappedToAMissingFolderIsAWarningOnceTheProgramEnds) {
    PtyTerminal t;
    WriteConfig(t);
    t.WriteFile("NUTRUTIL.INI", "A: = floppy-not-here\n");
    ASSERT_TRUE(StartAtMenu(t));  // not a refusal: the menu comes
    EXPECT_FALSE(ScreenContains(t, "floppy-not-here"));
    t.Ctrl('c');
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_EQ(st.code, 0);
    EXPECT_TRUE(ScreenContains(t, "drive A: is mapped to " + (t.Dir() / "floppy-not-here").string()))
        << t.Dump();
}

TEST(Settings, AFaultyFileStopsTheProgramBeforeTheScreenIsTaken) {
    struct Case {
        const char* name;
        std::string ini;
        std::string line;  // the line number the message must name
    };
    const std::vector<Case> cases = {
        {"unknown key", "# settings\nDefaultMasterPassword = OWL\nColour = red\n", "3"},
        {"no equals sign", "DefaultPersonPassword WREN\n", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        WriteConfig(t);
        t.WriteFile("NUTRUTIL.INI", c.ini);
        t.Start();
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        EXPECT_TRUE(st.exited);
        EXPECT_EQ(st.code, 2);
        // The message names the file and the line: "NUTRUTIL.INI line 3" or "NUTRUTIL.INI:3".
        std::string message;
        for (int r = 1; r <= 25; ++r)
            if (t.Row(r).find("NUTRUTIL.INI") != std::string::npos) message = t.Row(r);
        EXPECT_TRUE(message.find("line " + c.line) != std::string::npos ||
                    message.find("NUTRUTIL.INI:" + c.line) != std::string::npos)
            << t.Dump();
        EXPECT_FALSE(t.AltScreen());
        EXPECT_TRUE(t.TermiosBack());
    }
}

TEST(MasterPassword, IsAskedMaskedWhenPasswordsAreInUse) {
    struct Case {
        const char* name;
        std::vector<std::string> answers;
        bool reachesMenu;
    };
    const std::vector<Case> cases = {
        {"right at once, typed in lower case", {"magpie"}, true},
        {"right at the third try", {"owl", "wren", "MAGPIE"}, true},
        {"wrong three times", {"owl", "wren", "robin"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        build::Config cnf;
        cnf.passwordRequired = "Y";
        WriteConfig(t, cnf);
        t.Start();
        for (const auto& answer : c.answers) {
            ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Master password: "); })) << t.Dump();
            t.WaitQuiet();
            t.Type(answer);
            ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, std::string(answer.size(), '*')); }))
                << t.Dump();
            EXPECT_FALSE(ScreenContains(t, answer)) << "the password shows in clear";
            t.Send(Key::Enter);
        }
        if (c.reachesMenu) {
            ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
        } else {
            ExitStatus st;
            ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
            EXPECT_TRUE(st.exited);
            EXPECT_EQ(st.code, 1);
            EXPECT_TRUE(t.TermiosBack());
            EXPECT_FALSE(ScreenContains(t, "MAGPIE"));
            EXPECT_EQ(ExitMessage(t), "nutrona-util: wrong master password given three times") << t.Dump();
        }
    }
}

TEST(KeyLog, HasTheKeysOfTheRunButNotTheMasterPassword) {
    PtyTerminal t;
    build::Config cnf;
    cnf.passwordRequired = "Y";
    WriteConfig(t, cnf);
    const std::string log = (t.Dir() / "keys.log").string();
    StartOptions options;
    options.env = {"NU_KEYLOG=" + log};
    t.Start(options);
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Master password: "); })) << t.Dump();
    t.WaitQuiet();
    t.Type("magpie");
    t.Send(Key::Enter);
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
    t.Ctrl('c');
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_EQ(st.code, 0);

    std::string text = t.ReadFile("keys.log");
    EXPECT_NE(text.find(" 1b 5b 42 -> ascii=0 scan=0x50 extended"), std::string::npos) << text;
    EXPECT_NE(text.find(" 03 -> ascii=3 "), std::string::npos) << text;
    // Not a letter of the password, nor its Enter, not even as bytes.
    for (const char* secret : {"ascii=109", "ascii=97", "ascii=103", "ascii=112", "ascii=105", "ascii=101",
                               "ascii=13", " 6d ", " 61 ", " 67 ", " 70 ", " 69 ", " 65 ", " 0d "})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    EXPECT_EQ(std::filesystem::status(log).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // A log that cannot be written stops the program before it takes the screen.
    PtyTerminal bad;
    WriteConfig(bad);
    StartOptions badOptions;
    badOptions.env = {"NU_KEYLOG=" + (bad.Dir() / "no such dir" / "keys.log").string()};
    bad.Start(badOptions);
    ASSERT_TRUE(bad.WaitExit(st)) << bad.Dump();
    EXPECT_EQ(st.code, 2);
    EXPECT_TRUE(ScreenContains(bad, "cannot open the key log")) << bad.Dump();
    EXPECT_TRUE(bad.TermiosBack());
}

// The backup folder beside the configuration, under either of its names (NUBACKUP on FAT), holds
// copies of the data: a key log there is refused before the program takes the screen.
TEST(KeyLog, RefusedInTheBackupFolderUnderEitherName) {
    for (const std::string folder : {"NUTRONA-BACKUP", "NUBACKUP"}) {
        SCOPED_TRACE(folder);
        PtyTerminal t;
        WriteConfig(t);
        std::filesystem::create_directory(t.Dir() / folder);
        StartOptions options;
        options.env = {"NU_KEYLOG=" + (t.Dir() / folder / "keys.log").string()};
        t.Start(options);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        EXPECT_EQ(st.code, 2);
        EXPECT_TRUE(ScreenContains(t, "it would lie in the data folder")) << t.Dump();
        EXPECT_FALSE(std::filesystem::exists(t.Dir() / folder / "keys.log"));
    }
}

TEST(TerminalSafety, ControlBytesInDataShowAsGlyphs) {
    // Names as another program of the suite may have stored them; a terminal would obey these bytes.
    struct Case {
        std::string byte;
        std::string glyph;  // what a PC screen shows for it, as UTF-8
    };
    const std::vector<Case> cases = {
        {"\x1b", "\u2190"}, {"\x07", "\u2022"}, {"\x0d", "\u266a"}, {"\x9b", "\u00a2"}, {"\x08", "\u25d8"},
    };
    std::vector<build::Person> people;
    for (size_t i = 0; i < cases.size(); ++i)
        people.push_back({"A" + cases[i].byte + "[2J", "Z" + std::to_string(i), "", "P" + std::to_string(i)});
    PtyTerminal t;
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile(people));
    ASSERT_TRUE(StartAtMenu(t));
    t.Type("8");
    ASSERT_TRUE(t.WaitFor([&] { return t.Fg(8, 7) == 3 && t.Bg(8, 7) == 4; })) << t.Dump();
    t.WaitQuiet();
    EXPECT_EQ(t.Row(4), "Select new person to work") << t.Dump();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t.Text(9 + static_cast<int>(i), 7, 8), "A" + cases[i].glyph + "[2J Z" + std::to_string(i));
    }
    t.Send(Key::Esc);
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
}

TEST(TerminalSafety, WaitsForATerminalLargeEnoughAndRepaintsOnResize) {
    PtyTerminal t;
    WriteConfig(t);
    t.Start(StartOptions{.args = {}, .rows = 20, .cols = 60});
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "80"); })) << t.Dump();
    t.WaitQuiet();
    EXPECT_FALSE(ScreenContains(t, "UTILITIES SECTION")) << "the menu drawn into a terminal too small for it";
    t.Resize(25, 80);
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    // Smaller again and back: the notice, then the whole menu repainted.
    t.Resize(24, 80);
    ASSERT_TRUE(t.WaitFor([&] { return !ScreenContains(t, "UTILITIES SECTION"); })) << t.Dump();
    t.Resize(25, 80);
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    EXPECT_TRUE(ShowsIn(t, 1, 30, "NUTRONA VERSION 2.3A", 7, 1));
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return HighlightedOption(t) == 2; })) << t.Dump();
}

TEST(FatalError, EndsWithTheTerminalRestoredAndTheErrorNamed) {
    PtyTerminal t;
    t.WriteFile("real.cnf", build::ConfigFile({}));
    // The start-up check meets a link where the configuration should be: with no configuration it
    // can trust, there is no run to go on with.
    std::filesystem::create_symlink("real.cnf", t.Dir() / "NU2-FIG.CNF");
    t.Start();
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 1);
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.TermiosBack());
    // The report gives the error number, the file and what it is.
    std::string all;
    for (int r = 1; r <= 25; ++r) all += t.Text(r, 1, 80);
    EXPECT_NE(all.find("nutrona-util: File error 75 (Path/File access error): " + t.Dir().string() +
                       "/NU2-FIG.CNF is a symbolic link; this program does not follow links"),
              std::string::npos)
        << t.Dump();
    EXPECT_EQ(t.ReadFile("real.cnf"), build::ConfigFile({}));
}

// Met inside an option, the same refusal stops only that option: the user reads why, presses a
// key and is back at the menu, and the copy goes on running.
TEST(Refusal, InsideAnOptionReturnsToTheMenu) {
    PtyTerminal t;
    WriteConfig(t);
    std::filesystem::create_symlink("DIETPRS.PRS", t.Dir() / "DIETPRS.PRS");
    ASSERT_TRUE(StartAtMenu(t));
    t.Type("8");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "PRESS ANY KEY"); })) << t.Dump();
    EXPECT_TRUE(ScreenContains(t,
                               "/DIETPRS.PRS is a symbolic link; this program does not follow links; "
                               "nothing was changed"))
        << t.Dump();
    EXPECT_TRUE(t.Running());
    t.Type("x");
    EXPECT_TRUE(WaitForMenu(t)) << t.Dump();
    EXPECT_TRUE(t.Running());
}

}  // namespace
}  // namespace nu::e2e
