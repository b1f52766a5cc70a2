/*
 * Drives the missing-file dialogue and the directory listing end to end against a Fixture, then
 * reads the simulated screen back row by row. A test sets up files, injected errors and the queued
 * keystrokes first, because the call under test consumes the keys while it runs and throws
 * KeysExhausted when it waits with none left. What is left on screen, the Reach value and the
 * remaining queue together show which path was taken. An error that no dialogue handles arrives as
 * a ProgramExit, caught through ExpectExit.
 */
#include "store/trap.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <set>

#include "builders.h"
#include "fixture.h"

namespace nu::test {
namespace {

using build::Pad;

// Index i is expected on screen row i + 1 when the dialogue stands alone. After a listing, entries
// 4 to 6 come back below the line that names the file, so the wording is shared by both layouts.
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
    // 8 columns of name, 4 of dot and extension, 6 of marker or blanks. An entry without an
    // extension gets no dot, just 4 blanks, so the next entry still starts 18 columns on.
    return Pad(name, 8) + Pad(ext.empty() ? "" : "." + ext, 4) + (dir ? "<DIR> " : std::string(6, ' '));
}

// Rows are read back without their trailing blanks.
std::string Shown(const std::string& text) {
    // For text that is all blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is an empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Gives the topmost matching row, counted from 1, so 0 is free to mean that no row holds the text.
int RowWith(const Fixture& f, const std::string& text) {
    for (int r = 1; r <= TextScreen::Rows; ++r)
        if (f.row(r).find(text) != std::string::npos) return r;
    return 0;
}

// Counts rows, not occurrences: text standing twice in one row adds one.
int CountRowsWith(const Fixture& f, const std::string& text) {
    int n = 0;
    for (int r = 1; r <= TextScreen::Rows; ++r)
        if (f.row(r).find(text) != std::string::npos) ++n;
    return n;
}

// An armed scope, the counterpart of TrapOff(). The path is a DOS path, and an empty one stands
// for the current directory.
TrapScope Scope(const std::string& path, const std::string& name, MissingFile missing = MissingFile::Ask) {
    return TrapScope{.dosPath = path, .fileName = name, .missing = missing, .armed = true};
}

Reach Find(Fixture& f, const std::string& path, const std::string& name,
           MissingFile missing = MissingFile::Ask) {
    return FindDataFile(f.state, Scope(path, name, missing));
}

// An unrelated file is opened first, so that IsOpen() being false afterwards proves the search
// released the slot and not merely that it was never used.
TEST(FindDataFile, FoundFileLeavesTheSlotClosed) {
    Fixture f;
    f.mkdir("FOOD");
    f.write("FOOD/CATTY.DAT", build::FoodFile({}));
    f.write("OTHER.DAT", "x");
    ASSERT_TRUE(f.files.OpenRecords("OTHER.DAT", 10).ok());

    EXPECT_EQ(Find(f, "C:\\FOOD\\", "CATTY.DAT"), Reach::Found);

    EXPECT_FALSE(f.files.IsOpen());
    EXPECT_EQ(f.row(1), "") << "nothing is shown when the file is there";
}

TEST(SplitDataPath, ParentAndSubdirectoryAsTheDialogueNamesThem) {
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
        const DataPathParts parts = SplitDataPath(k.dataPath);
        EXPECT_EQ(parts.parentPath, k.parent);
        EXPECT_EQ(parts.subdirectoryName, k.subdirectory);
    }
}

TEST(DiskDialogue, MissingFileShowsDialogueAAndGivesUpOnAnyOtherKey) {
    // A letter, a control key, a cursor key and a blank all have to count as "any other key". Each
    // gets a fresh Fixture so no earlier dialogue can satisfy the checks.
    for (KeyItem giveUp : {KeyItem{"x"}, KeyItem{key::Esc}, KeyItem{key::Down}, KeyItem{" "}}) {
        Fixture f;
        f.screen.Print("OLD SCREEN");
        f.keys({giveUp});
        EXPECT_EQ(Find(f, "", "CATTY.DAT"), Reach::FileNotFound);

        // Row 1 must equal the empty first line, which also proves that OLD SCREEN was cleared.
        for (int r = 0; r < 7; ++r) EXPECT_EQ(f.row(r + 1), DialogueA[r]) << f.dump();
        // row() drops trailing blanks, so the prompt with its closing blank is compared by exact
        // width through text().
        const std::string last = "Press       any other key to exit this segment ";
        EXPECT_EQ(f.text(7, 1, static_cast<int>(last.size())), last);
        EXPECT_EQ(f.row(8), "");
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_FALSE(f.files.IsOpen());
    }
}

// The listing takes rows 1 and 2 and a blank row 3, which pushes the dialogue's remaining lines
// down to rows 4 to 7. The second key is needed to leave the dialogue, since F only lists and
// waits again.
TEST(DiskDialogue, FListsTheDirectoryAndWaitsAgain) {
    for (std::string fKey : {"F", "f"}) {
        SCOPED_TRACE("key " + fKey);
        Fixture f;
        f.write("ALPHA.DAT", "1");
        f.write("BETA.TXT", "2");
        f.mkdir("SUB");
        f.keys({fKey, "q"});
        EXPECT_EQ(Find(f, "", "CATTY.DAT"), Reach::FileNotFound);

        EXPECT_EQ(f.row(1), Shown(Entry("ALPHA", "DAT") + Entry("BETA", "TXT") + Entry("SUB", "", true)))
            << f.dump();
        // The free space depends on the host disk, so the form of the line is checked and not the
        // number.
        EXPECT_TRUE(std::regex_match(f.row(2), std::regex(" [0-9]+ Bytes free"))) << f.row(2);
        EXPECT_EQ(f.row(3), "");
        EXPECT_EQ(f.row(4), "You are looking for CATTY.DAT.  If it is here press RETURN");
        EXPECT_EQ(f.row(5), DialogueA[4]);
        EXPECT_EQ(f.row(6), DialogueA[5]);
        EXPECT_EQ(f.row(7), DialogueA[6]);
        EXPECT_EQ(RowWith(f, "is not on this disk"), 0) << "F clears the screen first";
    }
}

// A folder longer than a screen pauses at PRESS ANY KEY as option 6 does, each entry is shown
// once, and the dialogue's own lines never scroll the last entries away.
TEST(DiskDialogue, ALongListingPausesAScreenAtATime) {
    // At four entries a row, 76 files fill 19 rows and 77 start a twentieth; 96 fill 24 and 97
    // start another. These pairs probe both sides of a row boundary, and 200 files need 50 rows.
    for (int files : {10, 76, 77, 96, 97, 200}) {
        SCOPED_TRACE(std::to_string(files) + " files");
        std::set<std::string> seen;
        bool ended = false;
        // A screen can be inspected only where the run stops, so every pass starts over with one
        // more key queued and stops one pause later.
        for (int waits = 0; waits <= 4 && !ended; ++waits) {
            SCOPED_TRACE(std::to_string(waits) + " pauses passed");
            Fixture f;
            for (int i = 0; i < files; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "F%03d.DAT", i);
                f.write(name, "x");
            }
            f.keys({"F"});
            for (int k = 0; k < waits; ++k) f.keys({"x"});
            // The wait that finds the queue empty throws, which leaves the screen exactly as the
            // user would see it at that point.
            EXPECT_THROW(Find(f, "", "CATTY.DAT"), KeysExhausted);
            for (int r = 1; r <= TextScreen::Rows; ++r)
                for (int col = 1; col + 17 <= TextScreen::Cols; col += 18) {
                    // Cells start at columns 1, 19, 37 and 55. A name such as F012 is padded to 8,
                    // so its extension must begin at offset 8; this keeps other text starting with
                    // F out of the set.
                    const std::string cell = f.text(r, col, 18);
                    if (cell.starts_with("F") && cell.substr(8, 4) == ".DAT") seen.insert(cell.substr(0, 4));
                }
            const int looking = RowWith(f, "You are looking for CATTY.DAT.");
            if (looking == 0) {
                // A full screen pauses on its last row; a short last one where it ends.
                const int pause = RowWith(f, "PRESS ANY KEY");
                EXPECT_EQ(f.row(pause), "             PRESS ANY KEY") << f.dump();
                EXPECT_EQ(f.screen.Row(), pause) << f.dump();
                continue;
            }
            ended = true;
            EXPECT_EQ(f.row(looking + 3), DialogueA[6]) << f.dump();
            // Three more dialogue lines follow the one that names the file, so the cursor belongs
            // on the fourth row below it.
            EXPECT_EQ(f.screen.Row(), looking + 4) << "nothing scrolled\n" << f.dump();
        }
        EXPECT_TRUE(ended);
        // The set merges what all the stops showed; a smaller size means that some entry was never
        // visible at any stop.
        EXPECT_EQ(seen.size(), static_cast<size_t>(files));
    }
}

// Without the clearing, three presses of F would leave ALPHA on several rows.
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
    // One Enter is all there is: a second failed look would run out of keys and throw.
    f.keys({key::Enter});
    EXPECT_EQ(Find(f, "", "CATTY.DAT"), Reach::Found);
    EXPECT_TRUE(f.keyboard.queue.empty());
}

// The file never exists, so the first look and both retries fail, giving three dialogues for three
// keys.
TEST(DiskDialogue, EnterWithoutChangingDisksBringsTheDialogueBack) {
    Fixture f;
    f.keys({key::Enter, key::Enter, "x"});
    EXPECT_EQ(Find(f, "", "CATTY.DAT"), Reach::FileNotFound);
    EXPECT_TRUE(f.keyboard.queue.empty()) << "a dialogue for every Enter";
    EXPECT_EQ(f.row(2), DialogueA[1]);
    EXPECT_EQ(CountRowsWith(f, "is not on this disk"), 1) << "each time on a cleared screen";
}

// Status 0 with no message marks an ordinary exit, unlike the status 1 and report of a file error.
TEST(DiskDialogue, CtrlCEndsTheProgram) {
    Fixture f;
    f.keys({key::CtrlC});
    ProgramExit e = ExpectExit([&] { Find(f, "", "CATTY.DAT"); });
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.message, "");
}

TEST(DiskDialogue, SilentCasesShowNothing) {
    for (MissingFile missing : {MissingFile::Silent, MissingFile::Ask}) {
        const bool silent = missing == MissingFile::Silent;
        SCOPED_TRACE(silent ? "silent" : "ask");
        Fixture f;
        f.screen.Print("MENU");
        f.keys({"x"});
        EXPECT_EQ(Find(f, "", "CATTY.DAT", missing), Reach::FileNotFound);

        if (silent) {
            EXPECT_EQ(f.row(1), "MENU");
            EXPECT_EQ(f.keyboard.queue.size(), 1u) << "no key is read";
        } else {
            // The same setup with Ask replaces MENU by the dialogue, so the silent result comes
            // from the scope's setting alone.
            EXPECT_EQ(f.row(2), DialogueA[1]);
        }
    }
}

TEST(DiskDialogue, MissingDirectoryShowsDialogueBNamingIt) {
    Fixture f;
    f.mkdir("OTHER");
    f.write("NOTES.TXT", "n");
    f.keys({"F", "x"});
    // Silent only for a missing file, never for a missing directory.
    EXPECT_EQ(Find(f, "B:\\FOOD\\", "CATTY.DAT", MissingFile::Silent), Reach::PathNotFound);

    // F listed B:\ (an unmapped drive is the current directory) above the dialogue.
    EXPECT_EQ(f.row(1), Shown(Entry("NOTES", "TXT") + Entry("OTHER", "", true))) << f.dump();
    EXPECT_TRUE(std::regex_match(f.row(2), std::regex(" [0-9]+ Bytes free")));
    // The listing fills rows 1 and 2, so the dialogue's blank first line falls on row 3 and the
    // line naming FOOD on row 5.
    for (int line = 0; line < 6; ++line) EXPECT_EQ(f.row(3 + line), DialogueB("FOOD", line)) << f.dump();
}

// DIET is missing as well, yet the dialogue names just the last component, FOOD.
TEST(DiskDialogue, DialogueBBeforeF) {
    Fixture f;
    f.keys({"x"});
    EXPECT_EQ(Find(f, "C:\\DIET\\FOOD\\", "CATTY.DAT"), Reach::PathNotFound);
    for (int line = 0; line < 6; ++line) EXPECT_EQ(f.row(1 + line), DialogueB("FOOD", line)) << f.dump();
}

TEST(DiskDialogue, TooManyFilesShowsDialogueBAndRetries) {
    Fixture f;
    f.mkdir("FOOD");
    f.write("FOOD/CATTY.DAT", "x");
    // Two looks in a row fail here, so two Enters are used up before the third look finds the
    // file.
    f.files.InjectFault(FileOp::TestOpen, EMFILE, 0, 2);
    f.keys({key::Enter, key::Enter});
    EXPECT_EQ(Find(f, "B:\\FOOD\\", "CATTY.DAT"), Reach::Found);
    EXPECT_TRUE(f.keyboard.queue.empty());

    f.files.InjectFault(FileOp::TestOpen, EMFILE);
    f.keys({"n"});
    // The directory and file both exist, so dialogue B comes from the error itself, and giving up
    // returns that error's own Reach value.
    EXPECT_EQ(Find(f, "B:\\FOOD\\", "CATTY.DAT"), Reach::TooManyFiles);
    EXPECT_EQ(f.row(3), DialogueB("FOOD", 2));
}

// A notice takes one row where a listing takes two, so what follows moves up: the line naming the
// file stands on row 3 instead of 4, and dialogue B starts on row 2.
TEST(DiskDialogue, ListingThatFailsShowsANoticeAndTheDialogueGoesOn) {
    Fixture f;  // the current directory is empty: nothing to list
    f.keys({"F", "x"});
    EXPECT_EQ(Find(f, "", "CATTY.DAT"), Reach::FileNotFound);
    EXPECT_EQ(f.row(1), "Nothing found in the current directory");
    EXPECT_EQ(f.row(3), "You are looking for CATTY.DAT.  If it is here press RETURN");

    Fixture g;  // the parent of the missing directory is missing too
    g.keys({"F", "x"});
    EXPECT_EQ(Find(g, "B:\\X\\FOOD\\", "CATTY.DAT"), Reach::PathNotFound);
    EXPECT_EQ(g.row(1), "Nothing found in B:\\X\\");
    EXPECT_EQ(g.row(4), DialogueB("FOOD", 2));
}

// These errors offer no retry: no key is queued and the run ends at once. EIO, for instance, must
// report "File error 57 (Device I/O error)", then the host's own wording and the host path.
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

// A missing file would bring up the dialogue in an armed scope. With the trap off the same error
// 53 ends the program.
TEST(DiskDialogue, TrapOffIsFatalEvenForAMissingFile) {
    Fixture f;
    ProgramExit e =
        ExpectExit([&] { Trapped(f.state, TrapOff(), [&] { return f.files.Delete("GONE.DAT"); }); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message,
              "File error 53 (File not found): No such file or directory: " + f.host("GONE.DAT").string());
}

TEST(DiskDialogue, SkippedOperationReturnsFalseAndTheRunGoesOn) {
    Fixture f;
    f.write("CATTY.DAT", "x");
    f.keys({"x"});
    // Starts as the opposite of the expected outcome, so the check below passes only if Trapped
    // writes it. The second call then has to set it back from FileNotFound to Found.
    Reach why = Reach::Found;
    EXPECT_FALSE(Trapped(
        f.state, Scope("", "CATTY.DAT"), [&] { return f.files.Delete("GONE.DAT"); }, &why));
    EXPECT_EQ(why, Reach::FileNotFound);
    // The dialogue speaks of the scope's file, whichever operation failed.
    EXPECT_EQ(f.row(2), DialogueA[1]);
    EXPECT_TRUE(Trapped(
        f.state, Scope("", "CATTY.DAT"), [&] { return f.files.Delete("CATTY.DAT"); }, &why));
    EXPECT_EQ(why, Reach::Found);
    EXPECT_FALSE(f.exists("CATTY.DAT"));
}

// Four entries take 72 of the 80 columns and a fifth would end at 90, hence the 8 blanks. Files
// and directories are merged in name order, and a long name is cut to 8 and 3 characters:
// LONGFILENAME.MARKDOWN appears as LONGFILE.MAR.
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

    // No match in an existing directory and a directory that does not exist give the same error,
    // 53.
    for (std::string spec : {"C:\\FOOD\\*.PRS", "C:\\NOWHERE\\", "C:\\NOWHERE\\*.*"}) {
        SCOPED_TRACE(spec);
        // Clears the previous listing; otherwise row 1 could not show that the failed call printed
        // nothing.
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
    // An entry starting at column 70 would end at column 87, past the 80th, so the listing has to
    // begin on row 6 and leave row 5 untouched.
    f.screen.Locate(5, 70);
    ListDirectory(f.state, "");
    EXPECT_EQ(f.row(5), "");
    EXPECT_EQ(f.row(6), Shown(Entry("ONE", "DAT") + Entry("TWO", "DAT")));
}

}  // namespace
}  // namespace nu::test
