/*
 * Tests the two options that rewrite the personnel directory: removing a person and starting a new
 * directory. Most removals begin with four people who each own a .PRS and an .ALL file; queued
 * keys choose and confirm, and missing files or injected faults break the removal at one point.
 * The outcome is judged by the bytes on disk: the expected directory is the old image with single
 * 68-byte records replaced. The count in record 1 includes that record, so four people make a
 * count of 5.
 */
#include "ops/operations.h"
#include "people_fixture.h"
#include "store/personnel.h"
#include "store/trap.h"

namespace nu::test {
namespace {

using build::Person;

// With the header as record 1 these are records 2 to 5, so the key 3 picks BO.
const std::vector<Person> FourPeople = {{"ANN", "SMITH", "PW", "ANN"},
                                        {"BO", "BROWN", "", "BO"},
                                        {"CY", "COLE", "C", "CY"},
                                        {"DI", "DORN", "DDDD", "DI"}};

// Gives each person both files and keeps the directory's original bytes in dir. The version texts,
// such as "V ANN", are not of the VERSION 2 kind that opening a data file asks for, so a removal
// has to work without a compatible data file.
struct Removal : PeopleFixture {
    Removal() {
        dir = directory(FourPeople);
        for (const char* stem : {"ANN", "BO", "CY", "DI"}) {
            write(std::string("PEOPLE/") + stem + ".PRS",
                  build::PersonDataFile({}, std::string("V ") + stem));
            write(std::string("PEOPLE/") + stem + ".ALL", stem);
        }
    }
    std::string dir;
};

std::string Header(const std::string& count) {
    return build::PersonnelHeader(count);
}

TEST(RemovePerson, LastRecordMovesIntoTheGapAndTheCountDrops) {
    struct Case {
        const char* what;
        std::string number;
        int record;
        std::string stem;
    };
    // Removing BO copies record 5 over record 3, which leaves ANN, DI, CY: the order of the list
    // is not kept. Removing DI copies record 5 onto itself, so only the header changes.
    for (const Case& c : {Case{"first of four", "2", 2, "ANN"}, Case{"middle", "3", 3, "BO"},
                          Case{"last of the list", "5", 5, "DI"}}) {
        Removal f;
        f.keys({c.number, key::Enter, "y"});
        RemovePerson(f.state);
        // The lowered count is expected with one blank in front, " 4", while a new directory is
        // given "  1". ListPersonnel reads both forms, since it takes the leading number of the
        // field.
        std::string expected = PeopleFixture::replaced(f.dir, 1, 68, Header(" 4"));
        expected = PeopleFixture::replaced(expected, c.record, 68, PeopleFixture::record(f.dir, 5, 68));
        EXPECT_EQ(f.directoryBytes(), expected) << c.what;  // never shortened: record 5 stays behind
        EXPECT_FALSE(f.exists("PEOPLE/" + c.stem + ".PRS")) << c.what;
        EXPECT_FALSE(f.exists("PEOPLE/" + c.stem + ".ALL")) << c.what;
        for (const std::string other : {"ANN", "BO", "CY", "DI"}) {
            if (other == c.stem) continue;
            EXPECT_TRUE(f.exists("PEOPLE/" + other + ".PRS")) << other;
            EXPECT_TRUE(f.exists("PEOPLE/" + other + ".ALL")) << other;
        }
        // The count in memory must follow the file without a new listing, or the next choice could
        // reach the stale record 5.
        EXPECT_EQ(f.state.personnel.PersonnelCount, 4);
        EXPECT_TRUE(f.files.IsOpen());
    }
}

TEST(RemovePerson, ConfirmationNamesThePerson) {
    Removal f;
    f.keys({"3", key::Enter});
    EXPECT_THROW(RemovePerson(f.state), KeysExhausted);
    EXPECT_EQ(f.row(1), "BO BROWN");
    // The brackets mark N as the default, so Enter alone counts as a no.
    EXPECT_EQ(f.row(4), "Are you sure you want me to remove BO BROWN? <Y/[N]>");
}

TEST(RemovePerson, OnlyPersonLeavesAnEmptyDirectory) {
    Removal f;
    const std::string dir = f.directory({{"ANN", "SMITH", "PW", "ANN"}});
    // A capital Y confirms just as the small one does in the other tests.
    f.keys({"2", key::Enter, "Y"});
    RemovePerson(f.state);
    // Record 2 is also the last record, so nothing else moves in. Its old bytes stay in the file,
    // and the count of 1 is what makes the directory empty.
    EXPECT_EQ(f.directoryBytes(), PeopleFixture::replaced(dir, 1, 68, Header(" 1")));
    EXPECT_FALSE(f.exists("PEOPLE/ANN.PRS"));
}

TEST(RemovePerson, AnythingButYesChangesNothing) {
    for (const KeyItem& answer : {KeyItem{"n"}, KeyItem{key::Enter}}) {
        Removal f;
        f.keys({"3", key::Enter, answer});
        RemovePerson(f.state);
        EXPECT_EQ(f.directoryBytes(), f.dir);
        EXPECT_TRUE(f.exists("PEOPLE/BO.PRS"));
        EXPECT_TRUE(f.exists("PEOPLE/BO.ALL"));
    }
}

TEST(RemovePerson, MissingDataFileIsNamedAndThePersonStillRemoved) {
    Removal f;
    std::filesystem::remove(f.host("PEOPLE/BO.PRS"));
    std::filesystem::remove(f.host("PEOPLE/BO.ALL"));
    f.keys({"3", key::Enter, "x"});  // gives up in the disk dialogue
    EXPECT_THROW(RemovePerson(f.state), KeysExhausted);
    EXPECT_EQ(f.row(1), "I was not able to find the data file for");
    EXPECT_EQ(f.row(2), "BO BROWN");

    Removal g;
    std::filesystem::remove(g.host("PEOPLE/BO.PRS"));
    // Gives up at the check and again when the missing file is to be deleted.
    g.keys({"3", key::Enter, "x", "y", "x"});
    RemovePerson(g.state);
    // Giving up on the missing .PRS must not stop the rest: the .ALL is still deleted, and record
    // 5 still moves into record 3.
    EXPECT_FALSE(g.exists("PEOPLE/BO.ALL"));
    std::string expected = PeopleFixture::replaced(g.dir, 1, 68, Header(" 4"));
    EXPECT_EQ(g.directoryBytes(),
              PeopleFixture::replaced(expected, 3, 68, PeopleFixture::record(g.dir, 5, 68)));
}

TEST(RemovePerson, DataFileNamePointingOutsideIsRefusedAndNothingTouched) {
    // DIETPRS would make the data file the personnel directory itself.
    for (const std::string name : {"..\\OUT", "../OUT", "A:OUT", "..", "DIETPRS", "dietprs"}) {
        Removal f;
        const std::string dir = f.directory({{"EVE", "OUT", "", name}, {"BO", "BROWN", "", "BO"}});
        f.write("OUT.PRS", "outside data");
        f.write("OUT.ALL", "outside all");
        // This file would be hit if the name were cut down to its last part instead of being
        // refused.
        f.write("PEOPLE/OUT.PRS", "inside data");
        // Both answers are yes: the refusal has to hold even when the user agrees to whatever is
        // asked.
        f.keys({"2", key::Enter, "y", "y"});
        RemovePerson(f.state);
        EXPECT_NE(f.dump().find("No file was opened or changed."), std::string::npos) << name << f.dump();
        EXPECT_EQ(f.read("OUT.PRS"), "outside data") << name;
        EXPECT_EQ(f.read("OUT.ALL"), "outside all") << name;
        EXPECT_EQ(f.read("PEOPLE/OUT.PRS"), "inside data") << name;
        EXPECT_TRUE(f.exists("PEOPLE/BO.PRS")) << name;
        // The person stays listed as well. This differs from a blank file name, with which the
        // person can still be removed.
        EXPECT_EQ(f.directoryBytes(), dir) << name;
    }
}

// Option 1 writes a blanked file name as it stands, so such a person must still be removable.
TEST(RemovePerson, BlankDataFileNameTouchesNoFileAndStillRemovesThePerson) {
    Removal f;
    const std::string dir = f.directory({{"EVE", "BLANK", "", ""}, {"BO", "BROWN", "", "BO"}});
    // A blank name joined to the extensions would give exactly these two paths, so they must come
    // through unchanged.
    f.write("PEOPLE/.PRS", "hidden data");
    f.write("PEOPLE/.ALL", "hidden all");
    // No disk dialogue comes up for a file the person does not have: the y is the only key taken.
    f.keys({"2", key::Enter, "y"});
    RemovePerson(f.state);
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_EQ(f.row(1), "I was not able to find the data file for") << f.dump();
    EXPECT_EQ(f.row(2), "EVE BLANK");
    // The question stands on row 5 here, one lower than usual, because the notice about the data
    // file takes the rows above it.
    EXPECT_EQ(f.row(5), "Are you sure you want me to remove EVE BLANK? <Y/[N]>");
    EXPECT_EQ(f.read("PEOPLE/.PRS"), "hidden data");
    EXPECT_EQ(f.read("PEOPLE/.ALL"), "hidden all");
    EXPECT_TRUE(f.exists("PEOPLE/BO.PRS"));
    // The count falls from 3 to 2 and BO moves from record 3 to record 2.
    std::string expected = PeopleFixture::replaced(dir, 1, 68, Header(" 2"));
    EXPECT_EQ(f.directoryBytes(),
              PeopleFixture::replaced(expected, 2, 68, PeopleFixture::record(dir, 3, 68)));
}

TEST(RemovePerson, DirectoryThatCannotBeOpenedAgainIsNotWritten) {
    Removal f;
    // Test opens: the directory, the data file, then the directory again after the deletions.
    f.files.InjectFault(FileOp::TestOpen, ENOENT, 2, 1);
    f.keys({"3", key::Enter, "y", "x", "x"});
    RemovePerson(f.state);
    EXPECT_TRUE(f.keyboard.queue.empty());
    // This is the verdict ListPersonnel also shows for a directory it cannot use.
    EXPECT_NE(f.dump().find("INVALID PERSONNEL FILE"), std::string::npos) << f.dump();
    EXPECT_EQ(f.directoryBytes(), f.dir);
}

// The directory is rewritten before any file is deleted: one that cannot be rewritten ends the
// option with the person and the files all still there.
TEST(RemovePerson, ADirectoryThatCannotBeRewrittenEndsTheRemovalBeforeAnyFileIsDeleted) {
    struct Case {
        const char* what;
        FileOp op;
        int hostErrno;
    };
    // The first two faults strike when the file is opened for writing. The disk-full error comes
    // only at the sync, after the new contents have been written, and even then the old directory
    // must be found whole.
    for (const Case& c :
         {Case{"read-only file", FileOp::Open, EACCES}, Case{"read-only file system", FileOp::Open, EROFS},
          Case{"disk full at the save", FileOp::Sync, ENOSPC}}) {
        SCOPED_TRACE(c.what);
        Removal f;
        f.files.InjectFault(c.op, c.hostErrno, 0, -1);
        f.keys({"2", key::Enter, "y"});
        // The failure ends the program with status 1 rather than returning to the caller, so
        // nothing after the rewrite is reached.
        ProgramExit e = ExpectExit([&] { RemovePerson(f.state); });
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(f.directoryBytes(), f.dir);
        EXPECT_TRUE(f.exists("PEOPLE/ANN.PRS"));
        EXPECT_TRUE(f.exists("PEOPLE/ANN.ALL"));
    }
}

TEST(RemovePerson, CountPastTheEndOfTheFileIsRefusedAndNothingChanged) {
    Removal f;
    // The count names record 4, which the file does not hold: a removal would move a blank into
    // the gap and lose the person listed last.
    const std::string dir =
        Header("  4") + build::PersonnelRecord(FourPeople[0]) + build::PersonnelRecord(FourPeople[1]);
    f.write("PEOPLE/DIETPRS.PRS", dir);
    f.keys({"x"});  // one notice, one key
    RemovePerson(f.state);
    EXPECT_NE(f.dump().find("Personnel file is shorter than its count"), std::string::npos) << f.dump();
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_EQ(f.directoryBytes(), dir);
    EXPECT_TRUE(f.exists("PEOPLE/BO.PRS"));
}

struct NewDirectory : PeopleFixture {};

TEST(NewPersonnelDirectory, ErasesAnExistingDirectoryKeepingItsUnusedBytes) {
    NewDirectory f;
    // The 16 letters fill the header bytes that the program does not use, so that overwriting them
    // would show.
    std::string old = build::PersonnelHeader("  4", "VERSION 2.1", "ABCDEFGHIJKLMNOP");
    for (const auto& p : {FourPeople[0], FourPeople[1], FourPeople[2]}) old += build::PersonnelRecord(p);
    f.write("PEOPLE/DIETPRS.PRS", old);
    f.write("PEOPLE/ANN.PRS", "ann");
    f.keys({"y"});
    NewPersonnelDirectory(f.state);
    EXPECT_EQ(f.row(1), "A current personnel file exists.  Erase it? <Y/N>");
    EXPECT_EQ(f.fg(1, 1), 7);
    EXPECT_EQ(f.bg(1, 1), 4);
    // Only record 1 changes: the version is raised to 2.3A, the count becomes 1 and the letters
    // survive. The three person records stay in the file behind the count.
    EXPECT_EQ(f.directoryBytes(),
              PeopleFixture::replaced(old, 1, 68,
                                      build::PersonnelHeader("  1", "VERSION 2.3A", "ABCDEFGHIJKLMNOP")));
    // Starting a new directory leaves the data files of the people in the old one where they are.
    EXPECT_EQ(f.read("PEOPLE/ANN.PRS"), "ann");
    EXPECT_FALSE(f.files.IsOpen());

    // Listing again shows that the leftover records are not taken for people.
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent));
    EXPECT_EQ(f.state.personnel.PersonnelCount, 1);
}

TEST(NewPersonnelDirectory, AnythingButYesKeepsTheOldDirectory) {
    // This question marks no default, yet Enter must still keep the old directory.
    for (const KeyItem& answer : {KeyItem{"n"}, KeyItem{key::Enter}}) {
        NewDirectory f;
        const std::string old = f.directory(FourPeople);
        f.keys({answer});
        NewPersonnelDirectory(f.state);
        EXPECT_EQ(f.directoryBytes(), old);
    }
}

TEST(NewPersonnelDirectory, NoDirectoryYetIsCreatedWithoutAQuestion) {
    NewDirectory f;
    NewPersonnelDirectory(f.state);  // no keys queued: a question would throw
    // A new file is the header record alone, with a count of 1 for the header itself.
    EXPECT_EQ(f.directoryBytes(), build::PersonnelHeader("  1"));
    EXPECT_FALSE(f.files.IsOpen());
}

TEST(NewPersonnelDirectory, MissingPeopleDirectoryWritesNothing) {
    NewDirectory f;
    f.state.config.Config.peoplePath = "NOWHERE\\";
    // Four keys are a reserve for the dialogue; how many it takes is not checked here.
    f.keys({"x", "x", "x", "x"});
    NewPersonnelDirectory(f.state);
    // The option must not create the missing directory, nor fall back to writing the file in the
    // program's own directory.
    EXPECT_FALSE(f.exists("NOWHERE"));
    EXPECT_FALSE(f.exists("DIETPRS.PRS"));
    EXPECT_FALSE(f.exists("NOWHERE/DIETPRS.PRS"));
    EXPECT_FALSE(f.files.IsOpen());
}

}  // namespace
}  // namespace nu::test
