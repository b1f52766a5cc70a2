/*
 * Covers the reading of the personnel directory into the list of people, the reasons for refusing
 * it, and the layout of a person's record. The listing tests write raw bytes as the directory
 * file, call ListPersonnel, and check the count, the valid flag and the list items it leaves in
 * the state. Record 1 holds the version and a count that includes itself, and list entries carry
 * the same numbers as records. A refusal shows a notice that waits for a key, so those tests queue
 * keys in advance.
 */
#include "files/personnel.h"

#include "builders.h"
#include "fixture.h"
#include "store/personnel.h"
#include "store/trap.h"

namespace nu::test {
namespace {

using build::Person;

// Sets the people path in the DOS form with a backslash, while the helpers reach the same file on
// the host as PEOPLE/DIETPRS.PRS. The bytes are written as given, which lets a test store a
// damaged directory.
struct Directory : Fixture {
    Directory() {
        state.config.Config.peoplePath = "PEOPLE\\";
        mkdir("PEOPLE");
    }
    void directory(const std::string& bytes) { write("PEOPLE/DIETPRS.PRS", bytes); }
    std::string directoryBytes() const { return read("PEOPLE/DIETPRS.PRS"); }
};

TEST(ListPersonnel, ListsEachPersonFirstNameFirstAfterTheHeaderEntry) {
    Directory f;
    f.directory(build::PersonnelFile({{"ANN", "SMITH", "PW", "ANN"}, {"JO", "DE LA CRUZ", "", "JO"}}));
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent));
    // Two people and the header record make 3. The first free entry, 4, must stay empty.
    EXPECT_EQ(f.state.personnel.PersonnelCount, 3);
    EXPECT_TRUE(f.state.personnel.PersonnelValid);
    EXPECT_EQ(f.state.personnel.ListItems[1], "VERSION 2.3A   3");
    EXPECT_EQ(f.state.personnel.ListItems[2], "ANN SMITH");
    // Only the padding at the end of a field is dropped; blanks inside a last name are kept.
    EXPECT_EQ(f.state.personnel.ListItems[3], "JO DE LA CRUZ");
    EXPECT_TRUE(f.state.personnel.ListItems[4].empty());
    // A successful listing leaves the file open, and single records can then be read from it.
    EXPECT_TRUE(f.files.IsOpen());
}

// A copy that lost the file's last line end still holds every field of the last person: the
// person is listed, and a removal that moves the record writes it back with its line end. A record
// cut inside its fields is not a person, and the directory counting it is refused.
TEST(ListPersonnel, ALastRecordWithoutItsLineEndIsWholeAndOneCutInsideItsFieldsIsNot) {
    const std::string whole = build::PersonnelFile(
        {{"ANN", "SMITH", "PW", "ANN"}, {"BO", "BROWN", "", "BO"}, {"CY", "COLE", "C", "CY"}});
    // The whole file is 4 * 68 = 272 bytes. Cutting 1 or 2 bytes takes away only part or all of
    // the CR LF that ends record 4.
    for (size_t cut : {1, 2}) {
        Directory f;
        f.directory(whole.substr(0, whole.size() - cut));
        ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent)) << cut;
        EXPECT_EQ(f.state.personnel.ListItems[4], "CY COLE");
        std::string record;
        // Starts as true so that the check below proves the call has set it to false.
        bool pastEnd = true;
        ASSERT_TRUE(
            ReadPersonnelRecord(f.state, PersonnelScope(f.state, MissingFile::Silent), 4, record, &pastEnd));
        // Record 4 begins at byte 68 * 3 = 204. The record comes back with all its 68 bytes, the
        // lost line end filled in again.
        EXPECT_EQ(record, whole.substr(68 * 3));
        EXPECT_FALSE(pastEnd);
    }
    Directory f;
    // The third byte from the end is the last one of the data file name. It is only a padding
    // blank here, so the length of the record decides, not its contents.
    f.directory(whole.substr(0, whole.size() - 3));
    f.keys({key::Enter, key::Enter});
    EXPECT_FALSE(ListPersonnel(f.state, MissingFile::Silent));
    EXPECT_NE(f.dump().find("Personnel file is shorter than its count"), std::string::npos) << f.dump();
}

TEST(ListPersonnel, EmptyDirectoryHasOnlyTheHeaderEntry) {
    Directory f;
    f.directory(build::PersonnelFile({}));
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent));
    EXPECT_EQ(f.state.personnel.PersonnelCount, 1);
    EXPECT_EQ(f.state.personnel.ListItems[1], "VERSION 2.3A   1");
    EXPECT_TRUE(f.state.personnel.ListItems[2].empty());
}

TEST(ListPersonnel, CountIsTheLeadingNumberOfItsField) {
    struct Case {
        std::string field;
        int count;
    };
    // Blanks inside the number are skipped, so " 1 2" is 12, and reading stops at the first
    // letter, so "  2 people" is 2. With that count the third record is simply left unlisted.
    for (const Case& c :
         {Case{" 3", 3}, Case{"  3", 3}, Case{"3", 3}, Case{"  2 people", 2}, Case{" 1 2", 12}}) {
        Directory f;
        std::string bytes = build::PersonnelHeader(c.field) +
                            build::PersonnelRecord({"ANN", "SMITH", "", "A"}) +
                            build::PersonnelRecord({"BO", "BROWN", "", "B"});
        // The file holds every record its count names.
        for (int k = 4; k <= c.count; ++k) bytes += build::PersonnelRecord({"X", "Y", "", "Z"});
        f.directory(bytes);
        ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent)) << c.field;
        EXPECT_EQ(f.state.personnel.PersonnelCount, c.count) << c.field;
    }
}

TEST(ListPersonnel, RecordsBehindTheCountAreNotListed) {
    Directory f;
    // The count says one person; record 3 is the stale copy a removal leaves behind.
    f.directory(build::PersonnelHeader(" 2") + build::PersonnelRecord({"ANN", "SMITH", "", "A"}) +
                build::PersonnelRecord({"OLD", "COPY", "", "O"}));
    ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent));
    EXPECT_EQ(f.state.personnel.PersonnelCount, 2);
    EXPECT_EQ(f.state.personnel.ListItems[2], "ANN SMITH");
    EXPECT_TRUE(f.state.personnel.ListItems[3].empty());
}

TEST(ListPersonnel, VersionRuleComparesTenCharactersExactly) {
    struct Case {
        std::string version;
        bool compatible;
    };
    // The ten characters are "VERSION 2.", so whatever follows the point is free: 2.1 and 2.9Z
    // both pass. Case matters, and an empty version is refused.
    for (const Case& c :
         {Case{"VERSION 2.3A", true}, Case{"VERSION 2.1", true}, Case{"VERSION 2.9Z extra", true},
          Case{"VERSION 3.0", false}, Case{"version 2.3a", false}, Case{"", false}}) {
        Directory f;
        const std::string bytes = build::PersonnelFile({{"ANN", "SMITH", "", "A"}}, c.version);
        f.directory(bytes);
        // A marker from an earlier listing: a refused file must leave the old entries alone, so
        // the version has to be checked before the list is filled.
        f.state.personnel.ListItems[2] = "before";
        // A key is queued only where a notice is due, and the notice must use it up.
        if (!c.compatible) f.keys({"x"});
        EXPECT_EQ(ListPersonnel(f.state, MissingFile::Silent), c.compatible) << c.version;
        EXPECT_EQ(f.state.personnel.PersonnelValid, c.compatible) << c.version;
        EXPECT_EQ(f.state.personnel.ListItems[2], c.compatible ? "ANN SMITH" : "before") << c.version;
        if (!c.compatible) {
            // One notice: the reason and the verdict on rows of their own, one key.
            EXPECT_EQ(f.row(1), "Incompatible Version of Personnel File") << f.dump();
            EXPECT_EQ(f.row(2), "INVALID PERSONNEL FILE") << f.dump();
            EXPECT_EQ(f.row(3), "             PRESS ANY KEY") << f.dump();
            EXPECT_TRUE(f.keyboard.queue.empty());
        }
        EXPECT_EQ(f.directoryBytes(), bytes) << c.version;
    }
}

TEST(ListPersonnel, MissingDirectoryIsReportedAndNotCreated) {
    Directory f;
    f.state.personnel.PersonnelValid = true;  // from an earlier check: the missing file still decides
    f.keys({"x"});
    // Silent does not hold back this notice: the listing still reports the failure itself and
    // takes the one queued key.
    EXPECT_FALSE(ListPersonnel(f.state, MissingFile::Silent));
    EXPECT_EQ(f.row(1), "Unable to open personnel file. Aborting") << f.dump();
    EXPECT_EQ(f.row(2), "INVALID PERSONNEL FILE") << f.dump();
    EXPECT_EQ(f.row(3), "             PRESS ANY KEY") << f.dump();
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_FALSE(f.exists("PEOPLE/DIETPRS.PRS"));
    EXPECT_FALSE(f.files.IsOpen());
}

TEST(ListPersonnel, CountAboveTheListIsRefusedWithoutReadingPastIt) {
    std::vector<Person> people;
    // Makes P0 to P100, which is 101 people.
    for (int i = 0; i < 101; ++i)
        people.push_back({"P" + std::to_string(i), "X", "", "F" + std::to_string(i)});
    {
        Directory f;  // 101 people: one more than the list holds
        const std::string bytes = build::PersonnelFile(people);
        f.directory(bytes);
        f.keys({"x", "x", "x"});
        EXPECT_FALSE(ListPersonnel(f.state, MissingFile::Silent));
        EXPECT_FALSE(f.state.personnel.PersonnelValid);
        EXPECT_NE(f.dump().find("at most 100"), std::string::npos) << f.dump();
        EXPECT_NE(f.dump().find("INVALID PERSONNEL FILE"), std::string::npos) << f.dump();
        // The limit is checked before any entry is stored, so the list stays empty instead of
        // being filled up to the limit.
        EXPECT_TRUE(f.state.personnel.ListItems[2].empty());
        EXPECT_EQ(f.directoryBytes(), bytes);
    }
    {
        Directory f;  // 100 people fill the list exactly
        // Without P100 the last one is P99. Person Pn is entry n + 2, so P99 lands on entry 101,
        // the last one with the header counted in.
        people.pop_back();
        f.directory(build::PersonnelFile(people));
        ASSERT_TRUE(ListPersonnel(f.state, MissingFile::Silent));
        EXPECT_EQ(f.state.personnel.PersonnelCount, 101);
        EXPECT_EQ(f.state.personnel.ListItems[101], "P99 X");
    }
}

// A removal would move a record that is not there into the gap.
TEST(ListPersonnel, CountPastTheEndOfTheFileIsRefusedAsDamagedAndNothingWritten) {
    Directory f;
    // The count promises 4 * 68 = 272 bytes, but the file holds only 136.
    const std::string bytes =
        build::PersonnelHeader("  4") + build::PersonnelRecord({"ANN", "SMITH", "", "A"});
    f.directory(bytes);
    // What the menu leaves: its title on row 1, the cursor behind the hint on row 22.
    f.screen.Locate(1, 1);
    f.screen.Print("TITLE");
    f.screen.Locate(22, 1);
    f.screen.Print("F2 indicates a HOT KEY. No Return required");
    f.keys({"x"});
    EXPECT_FALSE(ListPersonnel(f.state, MissingFile::Silent));
    // One notice on rows of its own, one key, and nothing scrolled.
    EXPECT_EQ(f.row(1), "TITLE") << f.dump();
    EXPECT_EQ(f.row(22), "F2 indicates a HOT KEY. No Return required") << f.dump();
    // The notice starts below the cursor's row and needs exactly the three rows that are left, 23
    // to 25. One more row would scroll the title off the screen.
    EXPECT_EQ(f.row(23), "Personnel file is shorter than its count") << f.dump();
    EXPECT_EQ(f.row(24), "INVALID PERSONNEL FILE") << f.dump();
    EXPECT_EQ(f.row(25), "             PRESS ANY KEY") << f.dump();
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_EQ(f.directoryBytes(), bytes);
}

TEST(PersonnelRecord, EncodePadsAndCutsEveryFieldToItsWidth) {
    // The last name is shorter than its field, the password fits exactly, and the other two are
    // too long: 30 letters are cut to 25 and LONGFILENAME to LONGFILE.
    PersonnelRecord r{"SMITH", std::string(30, 'A'), "12345678", "LONGFILENAME"};
    std::string bytes = EncodePersonnelRecord(r);
    ASSERT_EQ(bytes.size(), 68u);
    // The password is written as it was given, so any scrambling has to be done before the record
    // is encoded.
    EXPECT_EQ(bytes, build::Pad("SMITH", 25) + std::string(25, 'A') + "12345678" + "LONGFILE" + "\r\n");
    PersonnelRecord back = DecodePersonnelRecord(bytes);
    // Decoding keeps the padding, so a round trip turns "SMITH" into a text of 25 characters.
    // Whoever compares or shows a decoded field must trim it first.
    EXPECT_EQ(back.lastName, build::Pad("SMITH", 25));
    EXPECT_EQ(back.firstName, std::string(25, 'A'));
    EXPECT_EQ(back.password, "12345678");
    EXPECT_EQ(back.dataFileName, "LONGFILE");
}

}  // namespace
}  // namespace nu::test
