#include <cctype>

#include "fixture.h"
#include "ops/operations.h"

namespace nu::test {
namespace {

struct DisplayFixture : Fixture {
    DisplayFixture() {
        state.config.Config.peoplePath = "PEOPLE\\";
        state.config.Config.foodPath = "FOOD\\";
    }
    void question() const {
        EXPECT_EQ(row(1), "Which data file subdirectory do you want to see?") << dump();
        EXPECT_EQ(row(2), "");
        EXPECT_EQ(row(3), "1 - Personnel Files");
        EXPECT_EQ(row(4), "2 - Food Files");
    }
};

// The free space line: a number, then "Bytes free".
bool IsFreeSpaceLine(const std::string& line) {
    const std::string tail = "Bytes free";
    if (line.size() <= tail.size() || line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    bool digits = false;
    for (char c : line.substr(0, line.size() - tail.size())) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits = true;
        else if (c != ' ')
            return false;
    }
    return digits;
}

TEST(DisplayDataFiles, EnterAndEscReturnAtOnce) {
    for (const auto& k : {key::Enter, key::Esc}) {
        DisplayFixture f;
        f.mkdir("PEOPLE");
        f.write("PEOPLE/DIETPRS.PRS", "x");
        f.keys({k});
        DisplayDataFiles(f.state);  // a listing would wait for a key that is not there
        f.question();
        EXPECT_EQ(f.row(5), "");
    }
}

TEST(DisplayDataFiles, OtherKeysAskAgain) {
    const std::vector<KeyItem> others = {"3", "0", "a", " ", key::Right, key::F1};
    for (const auto& other : others) {
        DisplayFixture f;
        f.mkdir("PEOPLE");
        f.write("PEOPLE/DIETPRS.PRS", "x");
        f.keys({other});
        f.keys({key::Esc});
        DisplayDataFiles(f.state);
        EXPECT_TRUE(f.keyboard.queue.empty());
        f.question();
        EXPECT_EQ(f.row(5), "");
    }
}

TEST(DisplayDataFiles, ListsFourEntriesToARowWithDirectoriesMarked) {
    for (const char* choice : {"1", "2"}) {
        SCOPED_TRACE(choice);
        DisplayFixture f;
        const std::string dir = std::string(choice) == "1" ? "PEOPLE" : "FOOD";
        f.mkdir(dir + "/ARCHIVE");
        for (const char* name : {"DEMO.ALL", "DEMO.PRS", "DIETPRS.PRS", "JANE.PRS", "README"})
            f.write(dir + "/" + name, "x");
        f.write(std::string(choice) == "1" ? "FOOD/OTHER.DAT" : "PEOPLE/OTHER.PRS", "the other directory");
        f.keys({choice, "x"});
        DisplayDataFiles(f.state);
        f.question();
        EXPECT_EQ(f.row(5), "ARCHIVE     <DIR> DEMO    .ALL      DEMO    .PRS      DIETPRS .PRS") << f.dump();
        EXPECT_EQ(f.row(6), "JANE    .PRS      README");
        EXPECT_TRUE(IsFreeSpaceLine(f.row(7))) << f.dump();
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

TEST(DisplayDataFiles, LongHostNamesStayInsideTheirEntry) {
    DisplayFixture f;
    f.write("FOOD/AVERYVERYLONGNAME.TEXTFILE", "x");
    f.write("FOOD/B\nC\x1b.DAT", "x");  // a line feed and an Esc in a host name take one cell each
    f.write("FOOD/ZED.TXT", "x");
    f.keys({"2", "x"});
    DisplayDataFiles(f.state);
    EXPECT_EQ(f.text(5, 1, 8), "AVERYVER") << f.dump();
    EXPECT_EQ(f.text(5, 19, 18), "B\nC\x1b    .DAT      ");
    EXPECT_EQ(f.text(5, 37, 18), "ZED     .TXT      ");
    EXPECT_TRUE(IsFreeSpaceLine(f.row(6))) << f.dump();
}

// Not through the error trap: a listing names no file to look for, and needs no disk dialogue.
TEST(DisplayDataFiles, EmptyOrMissingDirectoryIsReported) {
    for (bool exists : {true, false}) {
        SCOPED_TRACE(exists ? "empty" : "missing");
        DisplayFixture f;
        if (exists) f.mkdir("FOOD");
        f.keys({"2", "x"});
        DisplayDataFiles(f.state);
        EXPECT_TRUE(f.dump().find("Nothing found in FOOD\\*.* (an empty or missing directory)") !=
                    std::string::npos)
            << f.dump();
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

// A long path still leaves the message readable: its rows break between words, never inside one.
TEST(DisplayDataFiles, TheMessageForALongPathWrapsBetweenWords) {
    DisplayFixture f;
    f.state.config.Config.foodPath = "FOOD\\" + std::string(60, 'X') + "\\";
    f.keys({"2", "x"});
    DisplayDataFiles(f.state);
    const std::string message =
        "Nothing found in FOOD\\" + std::string(60, 'X') + "\\*.* (an empty or missing directory)";
    int first = 0;
    for (int r = 1; r <= TextScreen::Rows && first == 0; ++r)
        if (f.row(r).starts_with("Nothing found in")) first = r;
    ASSERT_GT(first, 0) << f.dump();
    std::string joined;
    int r = first;
    for (; r <= TextScreen::Rows && !f.row(r).empty() && f.row(r).find("PRESS ANY KEY") == std::string::npos;
         ++r)
        joined += (joined.empty() ? "" : " ") + f.row(r);
    EXPECT_EQ(joined, message) << f.dump();
    EXPECT_EQ(f.row(r), "             PRESS ANY KEY") << f.dump();
    EXPECT_TRUE(f.keyboard.queue.empty());
}

TEST(DisplayDataFiles, AnUnreadableDirectoryEndsTheProgram) {
    DisplayFixture f;
    f.write("FOOD/CATTY.DAT", "x");
    f.files.InjectFault(FileOp::List, EIO);
    f.keys({"2", "x"});
    ProgramExit e = ExpectExit([&] { DisplayDataFiles(f.state); });
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(e.message, "File error 57 (Device I/O error): Input/output error: " + f.host("FOOD").string());
}

}  // namespace
}  // namespace nu::test

namespace nu::test {
namespace {

// Files P000.PRS ... in PEOPLE, listed four to a row.
void WritePeopleFiles(DisplayFixture& f, int count) {
    f.mkdir("PEOPLE");
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PEOPLE/P%03d.PRS", i);
        f.write(name, "x");
    }
}

int EntriesOn(const DisplayFixture& f, int r) {
    int n = 0;
    const std::string line = f.row(r);
    for (size_t at = 0; (at = line.find(".PRS", at)) != std::string::npos; ++at) ++n;
    return n;
}

TEST(DisplayDataFiles, AListingThatFillsTheScreenPausesBeforeGoingOn) {
    struct Case {
        int files;
        int pauses;
    };
    // 80 entries fill rows 5 to 24 below the question; a row more would scroll it away. After a
    // pause the listing goes on from row 1, 96 entries a screen; the free space line and the last
    // prompt need two rows, so 173 entries take a third screen for the free space line alone.
    for (const Case& c :
         {Case{76, 0}, Case{77, 1}, Case{80, 1}, Case{81, 1}, Case{172, 1}, Case{173, 2}, Case{300, 3}}) {
        SCOPED_TRACE(c.files);
        int listed = 0;
        for (int waits = 0; waits <= c.pauses; ++waits) {
            SCOPED_TRACE(waits);
            DisplayFixture f;
            WritePeopleFiles(f, c.files);
            f.keys({"1"});
            for (int k = 0; k < waits; ++k) f.keys({"x"});
            EXPECT_THROW(DisplayDataFiles(f.state), KeysExhausted);
            const int first = waits == 0 ? 5 : 1;
            if (waits == 0) f.question();
            if (waits < c.pauses) {
                EXPECT_EQ(f.row(25), "             PRESS ANY KEY") << f.dump();
                // Full rows; only the last may hold the listing's last few entries.
                for (int r = first; r <= 23; ++r) EXPECT_EQ(EntriesOn(f, r), 4) << r << "\n" << f.dump();
                for (int r = first; r <= 24; ++r) listed += EntriesOn(f, r);
                continue;
            }
            // The last screen: the rest of the entries, the free space line, PRESS ANY KEY.
            int r = first;
            for (; r <= 23 && EntriesOn(f, r) > 0; ++r) listed += EntriesOn(f, r);
            ASSERT_LE(r, 24) << f.dump();
            EXPECT_TRUE(IsFreeSpaceLine(f.row(r))) << f.dump();
            EXPECT_EQ(f.row(r + 1), "             PRESS ANY KEY") << f.dump();
        }
        EXPECT_EQ(listed, c.files);
        DisplayFixture f;
        WritePeopleFiles(f, c.files);
        f.keys({"1"});
        for (int k = 0; k <= c.pauses; ++k) f.keys({"x"});
        DisplayDataFiles(f.state);  // returns after the last key
    }
}

}  // namespace
}  // namespace nu::test
