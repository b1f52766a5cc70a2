#include "files/trap.h"

#include <cerrno>
#include <cstring>
#include <regex>

#include "builders.h"
#include "fixture.h"

namespace nu::test {
namespace {

using build::Pad;

const std::string DialogueA[] = {
    "",
    "CATTY.DAT is not on this disk",
    "",
    "Please put in the disk with CATTY.DAT and press RETURN",
    "                OR",
    "Press   F   to see the files on the disk",
    "Press       any other key to exit this segment",
};

std::string DialogueB(const std::string& subdirectory, int line) {
    const std::string lines[] = {
        "",
        "According to the configuration data, you are looking for",
        "a file on subdirectory " + subdirectory + "  <DIR>, which I can't find.",
        "Please press  F  to see the files and the subdirectories.",
        "  If it is here press RETURN.  Else swap disks and press F.",
        "  Press anything else to end this segment.",
    };
    return lines[line];
}

// One listed entry as the 18 columns it takes.
std::string Entry(const std::string& name, const std::string& ext, bool dir = false) {
    return Pad(name, 8) + Pad(ext.empty() ? "" : "." + ext, 4) + (dir ? "<DIR> " : std::string(6, ' '));
}

// Rows are read back without their trailing blanks.
std::string Shown(const std::string& text) {
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

int RowWith(const Fixture& f, const std::string& text) {
    for (int r = 1; r <= TextScreen::Rows; ++r)
        if (f.row(r).find(text) != std::string::npos) return r;
    return 0;
}

int CountRowsWith(const Fixture& f, const std::string& text) {
    int n = 0;
    for (int r = 1; r <= TextScreen::Rows; ++r)
        if (f.row(r).find(text) != std::string::npos) ++n;
    return n;
}

void Find(Fixture& f, const std::string& path, const std::string& name) {
    f.state.trap.DataPath = path;
    f.state.trap.DataFileName = name;
    FindDataFile(f.state);
}

TEST(FindDataFile, FoundFileLeavesTheSlotClosedAndTheTrapArmed) {
    Fixture f;
    f.mkdir("FOOD");
    f.write("FOOD/CATTY.DAT", build::FoodFile({}));
    f.write("OTHER.DAT", "x");
    ASSERT_TRUE(f.files.OpenRecords("OTHER.DAT", 10).ok());
    f.state.trap.FileError = 7;

    Find(f, "C:\\FOOD\\", "CATTY.DAT");

    EXPECT_EQ(f.state.trap.FileError, 0);
    EXPECT_TRUE(f.state.trap.ErrorTrapArmed);
    EXPECT_FALSE(f.files.IsOpen());
    EXPECT_EQ(f.row(1), "") << "nothing is shown when the file is there";
}

TEST(FindDataFile, SplitsTheDataPath) {
    struct Case {
        std::string dataPath, parent, subdirectory;
    } cases[] = {
        {"", "", ""},
        {"B:\\FOOD\\", "B:\\", "FOOD"},
        {"C:\\DIET\\FOOD\\", "C:\\DIET\\", "FOOD"},
        {"B:/FOOD/", "B:/", "FOOD"},
        {"C:\\DIET", "C:\\", "DIET"},  // the closing backslash left out
        {"A:\\", "A:\\", "A:\\"},      // a drive root names itself
        {"\\", "\\", "\\"},
        {"FOOD\\", "", "FOOD"},  // relative: in the current directory
        {"A:FOOD\\", "A:", "FOOD"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("DataPath \"" + k.dataPath + "\"");
        Fixture f;
        f.keys({"x"});  // most of these directories are not there: give up at once
        Find(f, k.dataPath, "NU2-FIG.CNF");
        EXPECT_EQ(f.state.trap.ParentPath, k.parent);
        EXPECT_EQ(f.state.trap.SubdirectoryName, k.subdirectory);
    }
}

TEST(DiskDialogue, MissingFileShowsDialogueAAndGivesUpOnAnyOtherKey) {
    for (KeyItem giveUp : {KeyItem{"x"}, KeyItem{key::Esc}, KeyItem{key::Down}, KeyItem{" "}}) {
        Fixture f;
        f.screen.Print("OLD SCREEN");
        f.keys({giveUp});
        Find(f, "", "CATTY.DAT");

        EXPECT_EQ(f.state.trap.FileError, 1);
        for (int r = 0; r < 7; ++r) EXPECT_EQ(f.row(r + 1), DialogueA[r]) << f.dump();
        const std::string last = "Press       any other key to exit this segment ";
        EXPECT_EQ(f.text(7, 1, static_cast<int>(last.size())), last);
        EXPECT_EQ(f.row(8), "");
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_FALSE(f.files.IsOpen());
    }
}

TEST(DiskDialogue, FListsTheDirectoryAndWaitsAgain) {
    for (std::string fKey : {"F", "f"}) {
        SCOPED_TRACE("key " + fKey);
        Fixture f;
        f.write("ALPHA.DAT", "1");
        f.write("BETA.TXT", "2");
        f.mkdir("SUB");
        f.keys({fKey, "q"});
        Find(f, "", "CATTY.DAT");

        EXPECT_EQ(f.state.trap.FileError, 1);
        EXPECT_EQ(f.row(1), Shown(Entry("ALPHA", "DAT") + Entry("BETA", "TXT") + Entry("SUB", "", true)))
            << f.dump();
        EXPECT_TRUE(std::regex_match(f.row(2), std::regex(" [0-9]+ Bytes free"))) << f.row(2);
        EXPECT_EQ(f.row(3), "");
        EXPECT_EQ(f.row(4), "You are looking for CATTY.DAT.  If it is here press RETURN");
        EXPECT_EQ(f.row(5), DialogueA[4]);
        EXPECT_EQ(f.row(6), DialogueA[5]);
        EXPECT_EQ(f.row(7), DialogueA[6]);
        EXPECT_EQ(RowWith(f, "is not on this disk"), 0) << "F clears the screen first";
    }
}

TEST(DiskDialogue, EachFClearsAndListsAgain) {
    Fixture f;
    f.write("ALPHA.DAT", "1");
    f.keys({"F", "F", "F", "n"});
    Find(f, "", "CATTY.DAT");
    EXPECT_EQ(CountRowsWith(f, "ALPHA"), 1) << f.dump();
    EXPECT_EQ(RowWith(f, "ALPHA"), 1);
    EXPECT_EQ(CountRowsWith(f, "You are looking for CATTY.DAT."), 1);
}

TEST(DiskDialogue, EnterRetriesAndSucceedsOnceTheFileIsThere) {
    Fixture f;
    f.write("CATTY.DAT", "x");
    // The first look fails as if the disk were not yet in the drive.
    f.files.InjectFault(FileOp::TestOpen, ENOENT);
    f.keys({key::Enter});
    Find(f, "", "CATTY.DAT");
    EXPECT_EQ(f.state.trap.FileError, 0);
    EXPECT_TRUE(f.keyboard.queue.empty());
}

TEST(DiskDialogue, EnterWithoutChangingDisksBringsTheDialogueBack) {
    Fixture f;
    f.keys({key::Enter, key::Enter, "x"});
    Find(f, "", "CATTY.DAT");
    EXPECT_EQ(f.state.trap.FileError, 1);
    EXPECT_TRUE(f.keyboard.queue.empty()) << "a dialogue for every Enter";
    EXPECT_EQ(f.row(2), DialogueA[1]);
    EXPECT_EQ(CountRowsWith(f, "is not on this disk"), 1) << "each time on a cleared screen";
}

TEST(DiskDialogue, CtrlCEndsTheProgram) {
    Fixture f;
    f.keys({key::CtrlC});
    ProgramExit e = ExpectExit([&] { Find(f, "", "CATTY.DAT"); });
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, "");
}

TEST(DiskDialogue, SilentCasesShowNothing) {
    struct Case {
        int menuChoice, submenuChoice;
        bool silent;
    } cases[] = {
        {1, 0, true}, {0, 1, true}, {0, 2, true}, {0, 3, true}, {2, 0, false}, {3, 4, false}, {0, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE("MenuChoice " + std::to_string(k.menuChoice) + ", SubmenuChoice " +
                     std::to_string(k.submenuChoice));
        Fixture f;
        f.state.menu.MenuChoice = k.menuChoice;
        f.state.menu.SubmenuChoice = k.submenuChoice;
        f.screen.Print("MENU");
        f.keys({"x"});
        Find(f, "", "CATTY.DAT");

        EXPECT_EQ(f.state.trap.FileError, 1);
        if (k.silent) {
            EXPECT_EQ(f.row(1), "MENU");
            EXPECT_EQ(f.keyboard.queue.size(), 1u) << "no key is read";
        } else {
            EXPECT_EQ(f.row(2), DialogueA[1]);
        }
    }
}

TEST(DiskDialogue, MissingDirectoryShowsDialogueBNamingIt) {
    Fixture f;
    f.mkdir("OTHER");
    f.write("NOTES.TXT", "n");
    f.state.menu.MenuChoice = 1;  // silent only for a missing file, never for a missing directory
    f.keys({"F", "x"});
    Find(f, "B:\\FOOD\\", "CATTY.DAT");

    EXPECT_EQ(f.state.trap.FileError, 3);
    // F listed B:\ (an unmapped drive is the current directory) above the dialogue.
    EXPECT_EQ(f.row(1), Shown(Entry("NOTES", "TXT") + Entry("OTHER", "", true))) << f.dump();
    EXPECT_TRUE(std::regex_match(f.row(2), std::regex(" [0-9]+ Bytes free")));
    for (int line = 0; line < 6; ++line) EXPECT_EQ(f.row(3 + line), DialogueB("FOOD", line)) << f.dump();
}

TEST(DiskDialogue, DialogueBBeforeF) {
    Fixture f;
    f.keys({"x"});
    Find(f, "C:\\DIET\\FOOD\\", "CATTY.DAT");
    EXPECT_EQ(f.state.trap.FileError, 3);
    for (int line = 0; line < 6; ++line) EXPECT_EQ(f.row(1 + line), DialogueB("FOOD", line)) << f.dump();
}

TEST(DiskDialogue, TooManyFilesShowsDialogueBAndRetries) {
    Fixture f;
    f.mkdir("FOOD");
    f.write("FOOD/CATTY.DAT", "x");
    f.files.InjectFault(FileOp::TestOpen, EMFILE, 0, 2);
    f.keys({key::Enter, key::Enter});
    Find(f, "B:\\FOOD\\", "CATTY.DAT");
    EXPECT_EQ(f.state.trap.FileError, 0);
    EXPECT_TRUE(f.keyboard.queue.empty());

    f.files.InjectFault(FileOp::TestOpen, EMFILE);
    f.keys({"n"});
    Find(f, "B:\\FOOD\\", "CATTY.DAT");
    EXPECT_EQ(f.state.trap.FileError, 2);
    EXPECT_EQ(f.row(3), DialogueB("FOOD", 2));
}

TEST(DiskDialogue, ListingThatFailsShowsANoticeAndTheDialogueGoesOn) {
    Fixture f;  // the current directory is empty: nothing to list
    f.keys({"F", "x"});
    Find(f, "", "CATTY.DAT");
    EXPECT_EQ(f.state.trap.FileError, 1);
    EXPECT_EQ(f.row(1), "Nothing found in the current directory");
    EXPECT_EQ(f.row(3), "You are looking for CATTY.DAT.  If it is here press RETURN");

    Fixture g;  // the parent of the missing directory is missing too
    g.keys({"F", "x"});
    Find(g, "B:\\X\\FOOD\\", "CATTY.DAT");
    EXPECT_EQ(g.state.trap.FileError, 3);
    EXPECT_EQ(g.row(1), "Nothing found in B:\\X\\");
    EXPECT_EQ(g.row(4), DialogueB("FOOD", 2));
}

TEST(DiskDialogue, OtherErrorsEndTheProgramWithTheReport) {
    struct Case {
        int hostErrno, dosError;
        std::string name;
    } cases[] = {
        {EIO, 57, "Device I/O error"},
        {ENOSPC, 61, "Disk full"},
        {EACCES, 70, "Permission denied"},
        {ENOMEDIUM, 71, "Disk not ready"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Fixture f;
        f.files.InjectFault(FileOp::TestOpen, k.hostErrno);
        ProgramExit e = ExpectExit([&] { Find(f, "", "CATTY.DAT"); });
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, "File error " + std::to_string(k.dosError) + " (" + k.name +
                                 "): " + std::strerror(k.hostErrno) + ": " + f.host("CATTY.DAT").string());
    }
}

TEST(DiskDialogue, UnarmedTrapIsFatalEvenForAMissingFile) {
    Fixture f;
    ASSERT_FALSE(f.state.trap.ErrorTrapArmed);
    ProgramExit e = ExpectExit([&] { Trapped(f.state, [&] { return f.files.Delete("GONE.DAT"); }); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message,
              "File error 53 (File not found): No such file or directory: " + f.host("GONE.DAT").string());
}

TEST(DiskDialogue, SkippedOperationReturnsFalseAndTheRunGoesOn) {
    Fixture f;
    f.write("CATTY.DAT", "x");
    Find(f, "", "CATTY.DAT");
    ASSERT_EQ(f.state.trap.FileError, 0);
    f.keys({"x"});
    EXPECT_FALSE(Trapped(f.state, [&] { return f.files.Delete("GONE.DAT"); }));
    EXPECT_EQ(f.state.trap.FileError, 1);
    EXPECT_TRUE(Trapped(f.state, [&] { return f.files.Delete("CATTY.DAT"); }));
    EXPECT_FALSE(f.exists("CATTY.DAT"));
}

TEST(ListDirectory, EighteenColumnsAnEntryFourARow) {
    Fixture f;
    for (std::string name : {"A.DAT", "BB.PRS", "CATTY.DAT", "DIETPRS.PRS", "E", "LONGFILENAME.MARKDOWN"})
        f.write(name, "x");
    f.mkdir("FOOD");

    FileResult r = ListDirectory(f.state, "");

    EXPECT_TRUE(r.ok());
    EXPECT_EQ(f.text(1, 1, 80), Entry("A", "DAT") + Entry("BB", "PRS") + Entry("CATTY", "DAT") +
                                    Entry("DIETPRS", "PRS") + std::string(8, ' '))
        << f.dump();
    EXPECT_EQ(f.row(2), Shown(Entry("E", "") + Entry("FOOD", "", true) + Entry("LONGFILE", "MAR")));
    EXPECT_TRUE(std::regex_match(f.row(3), std::regex(" [0-9]+ Bytes free"))) << f.row(3);
    EXPECT_EQ(f.screen.Row(), 4);
    EXPECT_EQ(f.screen.Col(), 1);
}

TEST(ListDirectory, PatternsAndFailures) {
    Fixture f;
    f.mkdir("FOOD");
    for (std::string name : {"FOOD/CATTY.DAT", "FOOD/FRUIT.DAT", "FOOD/NOTES.TXT"}) f.write(name, "x");

    EXPECT_TRUE(ListDirectory(f.state, "C:\\FOOD\\*.DAT").ok());
    EXPECT_EQ(f.row(1), Shown(Entry("CATTY", "DAT") + Entry("FRUIT", "DAT")));

    f.screen.Cls();
    EXPECT_TRUE(ListDirectory(f.state, "food/").ok()) << "a directory ending in a separator lists everything";
    EXPECT_EQ(f.row(1), Shown(Entry("CATTY", "DAT") + Entry("FRUIT", "DAT") + Entry("NOTES", "TXT")));

    for (std::string spec : {"C:\\FOOD\\*.PRS", "C:\\NOWHERE\\", "C:\\NOWHERE\\*.*"}) {
        SCOPED_TRACE(spec);
        f.screen.Cls();
        FileResult failed = ListDirectory(f.state, spec);
        EXPECT_EQ(failed.error, 53);
        EXPECT_EQ(f.row(1), "") << "a failed listing prints nothing";
    }
}

TEST(ListDirectory, StartsANewRowWhenTheEntryWouldNotFit) {
    Fixture f;
    f.write("ONE.DAT", "x");
    f.write("TWO.DAT", "x");
    f.screen.Locate(5, 70);
    ListDirectory(f.state, "");
    EXPECT_EQ(f.row(5), "");
    EXPECT_EQ(f.row(6), Shown(Entry("ONE", "DAT") + Entry("TWO", "DAT")));
}

}  // namespace
}  // namespace nu::test
