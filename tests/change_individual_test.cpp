#include "ops/operations.h"
#include "people_fixture.h"

namespace nu::test {
namespace {

using build::Day;
using build::Person;

TEST(ChangeIndividual, SubOperationScreenAndKeysThatChooseNothing) {
    for (const KeyItem& k :
         {KeyItem{"4"}, KeyItem{"A"}, KeyItem{key::Enter}, KeyItem{key::Esc}, KeyItem{key::F1}}) {
        Individual f;
        RunOption1(f, {k});
        EXPECT_EQ(f.row(1), "Change data on an individual");
        EXPECT_EQ(f.row(3), "What do you want to do?  (Enter number)");
        EXPECT_EQ(f.row(7), " 3  Set part of your data back to zero");
        EXPECT_EQ(f.row(10), "      only allows the individual to use someone elses data file.");
        EXPECT_EQ(f.row(12), "             PRESS ANY KEY");
        EXPECT_EQ(f.directoryBytes(), f.dir);
        EXPECT_EQ(f.dataBytes(), f.data);
    }
}

TEST(EditPersonRecord, TypedNamesAreUpperCasedWithoutBlanksAndWrittenToTheRecord) {
    Individual f;
    // The form starts on the password; Down wraps to the first name.
    RunOption1(f, {"1", key::Down, "mary ann", key::Enter, key::Enter, "x", key::F10, "k"});
    const std::string expected = build::PersonnelRecord({"MARYANN", "SMITH", "PW", "XNN"});
    EXPECT_EQ(f.directoryBytes(), PeopleFixture::replaced(f.dir, 2, 68, expected));
    EXPECT_TRUE(f.exists("PEOPLE/ANN.PRS"));  // the data file keeps its name
    EXPECT_FALSE(f.exists("PEOPLE/XNN.PRS"));
}

// A data file name that names no file in the people folder is said after F10, one key, and then
// stored as typed; a name whose file is there, or a blank one, asks nothing.
TEST(EditPersonRecord, ADataFileNameWithoutAFileIsSaidAndStillStored) {
    struct Case {
        const char* name;
        std::string typed;  // over "ANN     " in the file name field
        std::string stored;
        std::string notice;  // empty: none, and no key is waited for
    };
    const Case cases[] = {
        {"a slip", "annz", "ANNZ", "No data file ANNZ.PRS in PEOPLE\\ yet"},
        {"another person's file, lower case on disk", "bo  ", "BO", ""},
        {"the person's own file", "ann ", "ANN", ""},
        {"blank", "    ", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Individual f;
        f.write("PEOPLE/bo.prs", f.data);
        for (const auto& k : ChooseAnn) f.keys({k});
        // The form starts on the password; Up is the file name.
        f.keys({"1", key::Up, c.typed, "    ", key::F10});
        if (c.notice.empty()) {
            ChangeIndividual(f.state);
            EXPECT_TRUE(f.keyboard.queue.empty());
        } else {
            EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
            EXPECT_EQ(f.row(1), c.notice) << f.dump();
            EXPECT_EQ(f.row(2), "             PRESS ANY KEY") << f.dump();
            EXPECT_EQ(f.directoryBytes(), f.dir) << "nothing is written before the key";
            Individual g;
            g.write("PEOPLE/bo.prs", g.data);
            RunOption1(g, {"1", key::Up, c.typed, "    ", key::F10, "k"});
            EXPECT_EQ(PeopleFixture::record(g.directoryBytes(), 2, 68).substr(58, 8),
                      c.stored + std::string(8 - c.stored.size(), ' '));
            continue;
        }
        EXPECT_EQ(PeopleFixture::record(f.directoryBytes(), 2, 68).substr(58, 8),
                  c.stored + std::string(8 - c.stored.size(), ' '));
    }
}

TEST(EditPersonRecord, PasswordIsMaskedAndStoredScrambled) {
    {
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys({"1"});
        EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
        EXPECT_EQ(f.text(4, 17, 10), "|********|") << f.dump();
        EXPECT_EQ(f.dump().find("PW"), std::string::npos) << f.dump();
    }
    {
        Individual f;
        RunOption1(f, {"1", "new pw", key::F10});
        EXPECT_EQ(PeopleFixture::record(f.directoryBytes(), 2, 68).substr(50, 8), build::Scramble("NEWPW"));
    }
}

}  // namespace
}  // namespace nu::test
