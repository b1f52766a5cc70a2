/*
 * Drives the person selection with queued keys and checks the choice, the screen and the files
 * left behind. For SelectPerson a test writes a directory, lets ListPersonnel load it into the
 * state, and queues the answer; SelectInitialPerson is called directly and does its own listing.
 * When the queue runs dry the keyboard throws KeysExhausted, which several tests use to stop at a
 * prompt and inspect the screen. The later tests compare the configuration file with its bytes
 * from before the option ran.
 */
#include <cstring>

#include "files/config.h"
#include "ops/operations.h"
#include "people_fixture.h"
#include "store/config.h"
#include "store/personnel.h"
#include "store/trap.h"

namespace nu::test {
namespace {

using build::Person;

// Entry 1 of the list is the header, so ANN is chosen with 2 and BO with 3, the numbers of their
// records in the file.
const std::vector<Person> TwoPeople = {{"ANN", "SMITH", "PW", "ANN"}, {"BO", "BROWN", "SECRET", "BO"}};

TEST(SelectPerson, ChoicesRestartOrEndAsTheirNumberSays) {
    struct Case {
        const char* what;
        std::vector<KeyItem> keys;
        bool chosen;
        int person;
        bool directoryOpen;
    };
    // The count is 3, header included, so 4 is the first number past the end. The ways of giving
    // up differ: a number above the count or an A closes the directory, while Esc leaves it open,
    // so a caller cannot take either state for granted after a false result.
    const std::vector<Case> cases = {
        {"second person", {"3", key::Enter}, true, 3, true},
        {"header line restarts", {"1", key::Enter, "2", key::Enter}, true, 2, true},
        {"Enter on the highlighted header restarts", {key::Enter, "3", key::Enter}, true, 3, true},
        {"F10 restarts", {key::F10, "2", key::Enter}, true, 2, true},
        {"F7 restarts", {key::F7, "3", key::Enter}, true, 3, true},
        {"number above the count", {"4", key::Enter}, false, 0, false},
        {"A gives up", {"A", key::Enter}, false, 0, false},
        {"Esc gives up", {key::Esc}, false, 0, true},
    };
    for (const Case& c : cases) {
        PeopleFixture f;
        const std::string directory = f.directory(TwoPeople);
        ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Ask));
        for (const auto& k : c.keys) f.keys({k});
        std::string record;
        EXPECT_EQ(SelectPerson(f.state, record), c.chosen) << c.what;
        if (c.chosen) {
            EXPECT_EQ(f.state.chosen.ChosenPerson, c.person) << c.what;
            EXPECT_EQ(record, PeopleFixture::record(directory, c.person, PersonnelRecordLength)) << c.what;
        }
        EXPECT_EQ(f.files.IsOpen(), c.directoryOpen) << c.what;
        // A key left over would mean that a restart ended the selection instead of asking again.
        EXPECT_TRUE(f.keyboard.queue.empty()) << c.what;
    }
}

// The directory list itself leaves the hot keys alone; each option that lists it switches Up and
// Down on first, so a Down in its list moves the highlight even when they were off.
TEST(SelectPerson, EveryOptionThatListsPeopleSwitchesUpAndDownOn) {
    for (auto option : {&ChangeIndividual, &RemovePerson, &SelectInitialPerson}) {
        PeopleFixture f;
        f.directory(TwoPeople);
        f.state.keys.HotKeys.Up.on = false;
        f.state.keys.HotKeys.Down.on = false;
        // The highlight starts on entry 1 and goes to 2, 3 and back to 2, which is row 9 because
        // entry n stands on row n + 7. With Up still off it would stay on entry 3 in row 10.
        f.keys({key::Down, key::Down, key::Up});
        // The option is still waiting for a number when the keys run out; the exception leaves the
        // screen as it was at that moment.
        EXPECT_THROW(option(f.state), KeysExhausted);
        EXPECT_EQ(f.fg(9, 2), 3) << f.dump();  // entry 2 highlighted: 3 on 4
        EXPECT_EQ(f.bg(9, 2), 4) << f.dump();
        EXPECT_EQ(f.bg(10, 2), 3) << f.dump();
    }
}

TEST(SelectPerson, ScreenShowsTheTitleAndTheDirectoryWithItsHeader) {
    PeopleFixture f;
    f.directory(TwoPeople);
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Ask));
    f.keys({"3"});  // the list waits for the rest of the answer
    std::string record;
    EXPECT_THROW(SelectPerson(f.state, record), KeysExhausted);
    EXPECT_EQ(f.row(1), "Press ESC to Abort");
    // Columns 7 to 9 hold the word ESC, drawn 4 on 3; from the blank in column 10 the text is back
    // to colour 7.
    EXPECT_EQ(f.fg(1, 7), 4);
    EXPECT_EQ(f.bg(1, 7), 3);
    EXPECT_EQ(f.fg(1, 10), 7);
    EXPECT_EQ(f.row(4), "Select new person to work");
    EXPECT_EQ(f.text(5, 1, 7), "Number ");
    EXPECT_EQ(f.text(8, 7, 16), "VERSION 2.3A   3");
    EXPECT_EQ(f.text(9, 7, 9), "ANN SMITH");
    EXPECT_EQ(f.text(10, 7, 8), "BO BROWN");
}

TEST(SelectPerson, AChosenRecordThatCannotBeReadIsNoPerson) {
    // The list leaves the error trap off, so the failed read ends the run with its report, even
    // for an error the disk dialogue would otherwise offer to retry.
    for (const auto& [hostErrno, report] : {std::pair{EIO, "File error 57 (Device I/O error)"},
                                            std::pair{EMFILE, "File error 67 (Too many files)"}}) {
        PeopleFixture f;
        f.directory(TwoPeople);
        ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Ask));
        // Injected after ListPersonnel has done its reading, so the read that fails is the one for
        // the chosen record.
        f.files.InjectFault(FileOp::Read, hostErrno);
        f.keys({"3", key::Enter});
        std::string record = "untouched";
        ProgramExit e = ExpectExit([&] { SelectPerson(f.state, record); });
        EXPECT_EQ(e.status, 1);
        EXPECT_EQ(e.message, std::string(report) + ": " + std::strerror(hostErrno) + ": " +
                                 f.host("PEOPLE/DIETPRS.PRS").string());
        // Nothing pending proves that the injected fault was the one that ended the run.
        EXPECT_EQ(f.files.PendingFaults(), 0u);
    }
}

TEST(SelectPerson, EmptyDirectoryHasNoOneToSelect) {
    PeopleFixture f;
    f.directory({});
    // A count of 1 is a valid directory, so the listing succeeds and it is SelectPerson that has
    // to turn the empty list down.
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Ask));
    f.keys({key::Enter});
    std::string record;
    EXPECT_FALSE(SelectPerson(f.state, record));
    EXPECT_EQ(f.row(6), "No one to select") << f.dump();
    EXPECT_NE(f.dump().find(" PRESS ANY KEY"), std::string::npos) << f.dump();
}

TEST(SelectPerson, NamesFromTheFileShowAsGlyphsWithoutMovingTheScreen) {
    PeopleFixture f;
    // Control bytes in a name must not act on the screen: they show as one cell each.
    f.directory({{"A\r\nB\x1b[2J", "SMITH", "", "ANN"}, {"BO", "BROWN", "", "BO"}});
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Ask));
    f.keys({"3"});
    std::string record;
    EXPECT_THROW(SelectPerson(f.state, record), KeysExhausted);
    // All 14 bytes of the name take one cell each. BO staying on row 10 shows that the line feed
    // moved nothing, and the title still on row 4 shows that ESC [2J did not erase the screen.
    EXPECT_EQ(f.text(9, 7, 14), "A\r\nB\x1b[2J SMITH");
    EXPECT_EQ(f.text(10, 7, 8), "BO BROWN");
    EXPECT_EQ(f.row(4), "Select new person to work");
}

// Starts from a configuration whose default is someone outside the test directories, so a changed
// default can be told from an untouched one. The member config keeps the bytes as written, for
// comparison after the option has run.
struct InitialPerson : PeopleFixture {
    InitialPerson() {
        build::Config c;
        c.peoplePath = "PEOPLE\\";
        c.lastName = "NSTRATION";
        c.firstName = "DEMO";
        c.password = "WREN";
        c.dataFile = "DEMO";
        config = build::ConfigFile(c);
        write("NU2-FIG.CNF", config);
        ReadConfig(state, MissingFile::Silent);
    }
    std::string config;
};

TEST(SelectInitialPerson, ChosenRecordBecomesTheDefaultPersonWithItsWidths) {
    InitialPerson f;
    const std::string dir = f.directory(TwoPeople);
    f.keys({"3", key::Enter});
    SelectInitialPerson(f.state);
    const std::string after = f.read("NU2-FIG.CNF");
    // Stops the test here if the file is too short, since substr(136) below throws when it starts
    // past the end.
    ASSERT_GE(after.size(), 476u);
    // Record 1 holds the record's fields exactly; the password scrambled again.
    EXPECT_EQ(after.substr(0, 68), PeopleFixture::record(dir, 3, 68));
    // The same 68 bytes field by field: last name 25, first name 25, scrambled password 8, data
    // file name 8 and line end 2.
    EXPECT_EQ(after.substr(0, 68), build::Pad("BROWN", 25) + build::Pad("BO", 25) +
                                       build::Scramble("SECRET") + build::Pad("BO", 8) + "\r\n");
    // In memory the fields keep their padding, and the password is held unscrambled although the
    // file has it scrambled. Code that compares them with bare text must allow for the blanks.
    EXPECT_EQ(f.state.config.Config.defaultFirstName, build::Pad("BO", 25));
    EXPECT_EQ(f.state.config.Config.defaultPassword, build::Pad("SECRET", 8));
    // Byte 136 is where the third 68-byte record begins; record 2 is not part of this comparison.
    EXPECT_EQ(after.substr(136), f.config.substr(136));  // paths and reserved records unchanged
    EXPECT_EQ(f.directoryBytes(), dir);
}

// The notice for the longest names still breaks only between words.
TEST(SelectInitialPerson, TheNoticeForLongNamesWrapsBetweenWords) {
    // Each name has 24 characters, one less than its field holds.
    const std::string last = "BARTHOLOMEW-WORTHINGTONS", first = "MAXIMILIANA-ALEXANDRINAS";
    const std::string dir = build::PersonnelHeader("  2") + build::Pad(last, 25) + build::Pad(first, 25) +
                            "pw      " + build::Pad("ANN", 8) + "\r\n";
    InitialPerson f;
    f.write("PEOPLE/DIETPRS.PRS", dir);
    f.keys({"2", key::Enter, "x"});
    SelectInitialPerson(f.state);
    EXPECT_TRUE(f.keyboard.queue.empty());
    std::string joined;
    int r = 1;
    // Joins the rows of the notice with one blank between them. A break inside a word would put a
    // blank into that word and fail the comparison.
    for (; r <= 25 && f.row(r).find("PRESS ANY KEY") == std::string::npos; ++r)
        if (!f.row(r).empty()) joined += (joined.empty() ? "" : " ") + f.row(r);
    EXPECT_EQ(joined,
              "The password of " + first + " " + last + " cannot be read; the initial person was not changed")
        << f.dump();
    EXPECT_EQ(f.read("NU2-FIG.CNF"), f.config);
}

// A password whose stored bytes cannot be unscrambled would make the saved configuration one that
// the next reading no longer takes as current, and every option but 1, 4 and 9 would be refused.
TEST(SelectInitialPerson, PersonWhosePasswordCannotBeReadIsNotMadeTheDefault) {
    struct Case {
        const char* what;
        std::string directory;
        std::vector<KeyItem> keys;
        const char* message;
    };
    const std::string header = build::PersonnelHeader("  3");
    const std::string bo = build::PersonnelRecord(TwoPeople[1]);
    // Put together by hand so that the password bytes lie in the record unscrambled.
    const std::string raw =
        build::Pad("RAW", 25) + build::Pad("ANN", 25) + "pw      " + build::Pad("ANN", 8) + "\r\n";
    // In the first case the count of 3 is right: raw is record 2 and bo is record 3. In the second
    // the same header is followed by one record, so record 3 does not exist.
    for (const Case& c : {Case{"password stored unscrambled",
                               header + raw + bo,
                               {"2", key::Enter, "x"},
                               "the initial person was not changed"},
                          // Such a directory is refused as damaged before anyone is listed.
                          Case{"record the count names past the end of the file",
                               header + bo,
                               {"x"},  // one notice, one key
                               "Personnel file is shorter than its count"}}) {
        InitialPerson f;
        f.write("PEOPLE/DIETPRS.PRS", c.directory);
        f.keys(c.keys);
        SelectInitialPerson(f.state);
        EXPECT_TRUE(f.keyboard.queue.empty()) << c.what;
        EXPECT_EQ(f.read("NU2-FIG.CNF"), f.config) << c.what;
        EXPECT_NE(f.dump().find(c.message), std::string::npos) << c.what << f.dump();
        // Reading the file once more stands for the next start of the program, which must still
        // accept it as current.
        ReadConfig(f.state, MissingFile::Silent);
        EXPECT_TRUE(f.state.config.ConfigCurrent) << c.what;
    }
}

TEST(SelectInitialPerson, EscLeavesTheConfigurationUntouched) {
    InitialPerson f;
    f.directory(TwoPeople);
    f.keys({key::Esc});
    SelectInitialPerson(f.state);
    EXPECT_EQ(f.read("NU2-FIG.CNF"), f.config);
}

}  // namespace
}  // namespace nu::test
