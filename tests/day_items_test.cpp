/*
 * Runs the menu operation that changes one person's data with scripted keys, then compares screen
 * text and whole data files byte for byte. Option "2" edits the items of one day and option "3"
 * zeroes a range of days; both take their dates from the date dialogue. Expected files are built
 * by replacing single day records in the original bytes, so a stray write to another day or to a
 * reserved field fails the comparison. Where the keys run out on purpose, KeysExhausted leaves the
 * form or notice on screen to be read. Later tests cover data files that are absent, incompatible
 * or badly named.
 */
#include "ops/operations.h"
#include "people_fixture.h"

namespace nu::test {
namespace {

using build::Day;
using build::Person;

// Field n is drawn on row n, right-aligned in six characters between bars at columns 59 and 66.
// Zero shows as blanks, and -32768 fills the width exactly. No F10 is queued, so the form is still
// on screen when the keys run out.
TEST(EditDayItems, FormShowsTheDayAsValueText) {
    Individual f;
    f.write("PEOPLE/ANN.PRS",
            PeopleFixture::replaced(f.data, 74, 60, build::DayRecord({7, 5, -5, 0, 32767, -32768})));
    for (const auto& k : ChooseAnn) f.keys({k});
    f.keys({"2", key::Enter});
    EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
    EXPECT_EQ(f.text(1, 1, 49), "Reserved for program: change will not take affect");
    EXPECT_EQ(f.text(1, 59, 8), "|     7|");
    EXPECT_EQ(f.text(2, 59, 8), "|     5|");
    EXPECT_EQ(f.text(3, 59, 8), "|    -5|");
    EXPECT_EQ(f.text(4, 59, 8), "|      |");
    EXPECT_EQ(f.text(5, 59, 8), "| 32767|");
    EXPECT_EQ(f.text(6, 59, 8), "|-32768|");
    EXPECT_EQ(f.text(24, 1, 27), "VIT. D **---------------(IU");
}

TEST(EditDayItems, EditedItemsAreStoredAndTheReservedFieldsKept) {
    Individual f;
    // Down to field 1; typing over it has no effect on the file; then fields 2
    // and 3 follow.
    RunOption1(f, {"2", key::Enter, key::Down, "123   ", "12.5  ", "1 2   ", "      ", "  -7  ", "+13.5 ",
                   key::F10, "n"});
    Day expected = Distinct(74);
    // Indexes are one below field numbers, so this is field 2. Halves round to the even neighbour:
    // 12.5 gives 12 and 13.5 gives 14. Blanks inside a number are skipped, so "1 2" is 12, and a
    // wholly blank field stores 0. Element 0 stays as it was because field 1 is reserved.
    expected[1] = 12;
    expected[2] = 12;
    expected[3] = 0;  // a blank value
    expected[4] = -7;
    expected[5] = 14;
    // Comparing the whole file also shows that the other days and the rest of this record were not
    // disturbed.
    EXPECT_EQ(f.dataBytes(), PeopleFixture::replaced(f.data, 74, 60, build::DayRecord(expected)));
    EXPECT_EQ(f.row(1), "Change another date?  Y/[N]");
    EXPECT_EQ(f.state.menu.LastDay, 74);
    EXPECT_EQ(f.state.menu.CurrentDateText, " 15 MAR 1991");
}

// Answering "y" reopens the date dialogue on the day just edited, so a single Up reaches day 75.
// The final Enter takes the default answer, No. Editing starts in field 24, which is element 23.
TEST(EditDayItems, AnotherDateStartsFromTheLastOneAndTheMenuShowsIt) {
    Individual f;
    // 15 MAR, field 24 set to 1; then Up on the day gives 16 MAR, field 24 set to
    // -3.
    RunOption1(
        f, {"2", key::Enter, "1     ", key::F10, "y", key::Up, key::Enter, "-3    ", key::F10, key::Enter});
    Day d74 = Distinct(74), d75 = Distinct(75);
    d74[23] = 1;
    d75[23] = -3;
    // The replacements are chained, because both edits must be present in the same file at the
    // end.
    std::string expected = PeopleFixture::replaced(f.data, 74, 60, build::DayRecord(d74));
    expected = PeopleFixture::replaced(expected, 75, 60, build::DayRecord(d75));
    EXPECT_EQ(f.dataBytes(), expected);
    EXPECT_EQ(f.state.menu.LastDay, 75);
    EXPECT_EQ(f.state.menu.CurrentDateText, " 16 MAR 1991");
}

// Records are chosen by day number alone. Record 75 is 16 March in 1991 but 15 March in 1992,
// where the sum is 31 + 29 + 15, so the number has to be worked out in the year chosen.
TEST(EditDayItems, DateOfALeapYearWritesItsOwnDayRecord) {
    Individual f;
    // Right twice highlights the year; 15 MAR 1992 is day 75 where 15 MAR 1991
    // was day 74.
    RunOption1(f, {"2", key::Right, key::Right, key::Up, key::Enter, "42    ", key::F10, "n"});
    Day d75 = Distinct(75);
    d75[23] = 42;
    EXPECT_EQ(f.dataBytes(), PeopleFixture::replaced(f.data, 75, 60, build::DayRecord(d75)));
    EXPECT_EQ(f.state.menu.LastDay, 75);
    EXPECT_EQ(f.state.menu.CurrentDateText, " 15 MAR 1992");
}

TEST(EditDayItems, ValueThatDoesNotFitIsRefusedInPlace) {
    // From field 24, Up to field 23: 77 goes there, then 99999 into field 24,
    // then F10.
    const std::initializer_list<KeyItem> edit = {"2", key::Enter, key::Up, "77    ", "99999 ", key::F10};
    {
        // The three blocks replay the same edit and stop later each time: at the notice, at the
        // reopened form, and after saving. Here F10 has been pressed but the bad value must have
        // held back the entire write, including the good 77.
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys(edit);
        EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
        EXPECT_EQ(f.row(25), " VIT. D must lie within -32768 to 32767; old value kept. Any key") << f.dump();
        EXPECT_EQ(f.text(23, 59, 8), "|77    |") << f.dump();  // the form is still shown
        EXPECT_EQ(f.dataBytes(), f.data);
    }
    {
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys(edit);
        f.keys({"x"});  // the notice's key: the form opens again
        EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
        // The refused field is back to its old value, right-aligned, while 77 is still
        // left-aligned as typed. Reopening must therefore keep the accepted entries and not reload
        // the day from the file.
        EXPECT_EQ(f.text(24, 59, 8), "|  2424|") << f.dump();
        EXPECT_EQ(f.text(23, 59, 8), "|77    |") << f.dump();
        EXPECT_TRUE(f.row(25).empty()) << f.dump();
        EXPECT_EQ(f.dataBytes(), f.data);
    }
    {
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys(edit);
        // With the old value restored, the second F10 succeeds and stores just the change to field
        // 23.
        f.keys({"x", key::F10, "n"});
        ChangeIndividual(f.state);
        Day expected = Distinct(74);
        expected[22] = 77;
        EXPECT_EQ(f.dataBytes(), PeopleFixture::replaced(f.data, 74, 60, build::DayRecord(expected)));
    }
}

TEST(EditDayItems, ValueThatIsNotANumberIsRefusedInPlace) {
    // Down twice reaches field 2, Calories Used.
    for (const char* typed : {"ab2276", "2276ab", "12x   ", "-     ", "1-2   ", "+.    ", "1.2.3 "}) {
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys({"2", key::Enter, key::Down, key::Down, typed, key::F10});
        EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
        EXPECT_EQ(f.row(25), " Calories Used must be a number; old value kept. Any key") << typed << "\n"
                                                                                         << f.dump();
        EXPECT_EQ(f.dataBytes(), f.data) << typed;

        // The notice's key opens the form again on the old value; F10 then
        // stores the day as it was.
        Individual g;
        for (const auto& k : ChooseAnn) g.keys({k});
        g.keys({"2", key::Enter, key::Down, key::Down, typed, key::F10, "x"});
        EXPECT_THROW(ChangeIndividual(g.state), KeysExhausted);
        EXPECT_EQ(g.text(2, 60, 6), DayValueText(Distinct(74)[1])) << typed;
        // A third run carries on past the reopened form and saves, proving that the restored value
        // is what reaches the file.
        Individual h;
        RunOption1(h, {"2", key::Enter, key::Down, key::Down, typed, key::F10, "x", key::F10, "n"});
        EXPECT_EQ(h.dataBytes(), h.data) << typed;
    }
}

// Every refused item is named, as many as the row holds and the count of the rest, and every one
// gets its old value back.
TEST(EditDayItems, TheNoticeNamesEveryRefusedItem) {
    // From field 24: Down wraps to field 1; a whole value moves on to the next field.
    const std::vector<KeyItem> toFat = {key::Down, key::Down, key::Down, key::Down, key::Down, key::Down};
    // Repeats Down to skip fields. A value that fills its field already moves on by one, so the
    // distance to the next target is one less than the difference in field numbers.
    auto downs = [](int n) { return std::vector<KeyItem>(static_cast<size_t>(n), key::Down); };
    struct Case {
        const char* name;
        std::vector<KeyItem> edit;  // from field 6, Fat
        std::string notice;
        // Field numbers counted from 1, which are also screen rows; the matching Day element is
        // one lower.
        std::vector<int> refused;
    };
    // Typing in field 6 moves to 7, and seven Downs reach 14. Typing moves to 15, four Downs reach
    // 19, typing moves to 20, and one Down reaches 21.
    std::vector<KeyItem> four = {"ab    "};  // Fat, then Iron, VIT. B2 and VIT. C
    for (const auto& k : downs(7)) four.push_back(k);
    four.push_back("x     ");
    for (const auto& k : downs(4)) four.push_back(k);
    four.push_back("y.y   ");
    four.push_back(key::Down);
    four.push_back("z     ");
    std::vector<KeyItem> two = {"ab    "};
    for (const auto& k : downs(7)) two.push_back(k);
    two.push_back("x     ");
    // After field 6 is filled the cursor is in 7, so 17 Downs reach field 24. This mixes a
    // malformed entry with a well-formed one that exceeds 32767.
    std::vector<KeyItem> mixed = {"ab    "};
    for (const auto& k : downs(17)) mixed.push_back(k);
    mixed.push_back("99999 ");
    // Two names are joined by "and"; with four refusals, two are named and the others counted. If
    // one of the refusals is for size, the wording adds the permitted range.
    const Case cases[] = {
        {"four", four, " Fat, Iron and 2 more must be numbers; old values kept. Any key", {6, 14, 19, 21}},
        {"two", two, " Fat and Iron must be numbers; old values kept. Any key", {6, 14}},
        {"a number too large besides",
         mixed,
         " Fat and VIT. D must be numbers from -32768 to 32767; old values kept. Any key",
         {6, 24}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys({"2", key::Enter});
        for (const auto& k : toFat) f.keys({k});
        for (const auto& k : c.edit) f.keys({k});
        f.keys({key::F10, "x"});  // the notice's key opens the form again
        EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
        for (int field : c.refused)
            EXPECT_EQ(f.text(field, 60, 6), DayValueText(Distinct(74)[static_cast<size_t>(field - 1)]))
                << "field " << field << "\n"
                << f.dump();
        // A second run stops before the notice's key, because reopening the form clears row 25 and
        // the notice could no longer be read.
        Individual g;
        for (const auto& k : ChooseAnn) g.keys({k});
        g.keys({"2", key::Enter});
        for (const auto& k : toFat) g.keys({k});
        for (const auto& k : c.edit) g.keys({k});
        g.keys({key::F10});
        EXPECT_THROW(ChangeIndividual(g.state), KeysExhausted);
        EXPECT_EQ(g.row(25), c.notice) << g.dump();
        EXPECT_EQ(g.dataBytes(), g.data);
    }
}

// Three Ups from field 24 reach field 21. The resulting notice is 78 characters long, so a longer
// item name or wording may no longer fit in the row.
TEST(EditDayItems, NoticesNameTheItemAndFitTheRow) {
    // The longest item name, field 21, with a value too large for it.
    Individual f;
    for (const auto& k : ChooseAnn) f.keys({k});
    f.keys({"2", key::Enter, key::Up, key::Up, key::Up, "99999 ", key::F10});
    EXPECT_THROW(ChangeIndividual(f.state), KeysExhausted);
    EXPECT_EQ(f.row(25),
              " VIT. C Ascorbic Acid must lie within -32768 to 32767; "
              "old value kept. Any key")
        << f.dump();
}

TEST(ZeroDayRange, EveryDayOfTheRangeKeepsItsOwnReservedFields) {
    struct Case {
        const char* what;
        // The end dialogue opens on the start day, so two Ups select day 76 and a bare Enter
        // selects day 74 again. Both ends belong to the range, and equal dates clear one day.
        std::initializer_list<KeyItem> endKeys;  // from the start day, 15 MAR
        int last;
    };
    for (const Case& c :
         {Case{"three days", {key::Up, key::Up, key::Enter}, 76}, Case{"one day", {key::Enter}, 74}}) {
        Individual f;
        for (const auto& k : ChooseAnn) f.keys({k});
        f.keys({"3", key::Enter});
        f.keys(c.endKeys);
        ChangeIndividual(f.state);
        std::string expected = f.data;
        for (int n = 74; n <= c.last; ++n) {
            // The expectation starts from that day's own contents. Reading one record and writing
            // it over the whole range would carry the wrong reserved fields and fail here.
            Day d = Distinct(n);
            for (size_t k = 1; k <= 23; ++k) d[k] = 0;  // fields 2 to 24
            expected = PeopleFixture::replaced(expected, n, 60, build::DayRecord(d));
        }
        EXPECT_EQ(f.dataBytes(), expected) << c.what;
        EXPECT_EQ(f.state.menu.LastDay, 74) << c.what;  // the range does not move the menu's date
        EXPECT_EQ(f.state.menu.CurrentDateText, " 15 MAR 1991") << c.what;
    }
}

TEST(ZeroDayRange, StartAfterTheEndIsRefusedAndNothingWritten) {
    Individual f;
    for (const auto& k : ChooseAnn) f.keys({k});
    // One Down puts the end at 14 March, a day before the start. "ok" and Enter answer the
    // message, after which the operation ends.
    f.keys({"3", key::Enter, key::Down, key::Enter, "ok", key::Enter});
    ChangeIndividual(f.state);
    EXPECT_NE(f.dump().find("Sorry, the ending date must be after the starting date. ? ok"),
              std::string::npos)
        << f.dump();
    EXPECT_EQ(f.dataBytes(), f.data);
}

TEST(ChangeIndividual, MissingOrIncompatibleDataFileEndsWithoutWriting) {
    struct Case {
        const char* what;
        bool present;
        std::string version;
    };
    // Both options are run against both conditions. Option "3" still takes its two dates before it
    // ends, whereas "2" ends without asking for one.
    for (const Case& c : {Case{"missing", false, ""}, Case{"other version", true, "VERSION 3.0"}}) {
        for (const std::initializer_list<KeyItem>& keys :
             {std::initializer_list<KeyItem>{"2"},
              std::initializer_list<KeyItem>{"3", key::Enter, key::Enter}}) {
            Individual f;
            const std::string bytes = build::PersonDataFile({Distinct(1)}, c.version);
            std::filesystem::remove(f.host("PEOPLE/ANN.PRS"));
            if (c.present) f.write("PEOPLE/ANN.PRS", bytes);
            for (const auto& k : ChooseAnn) f.keys({k});
            f.keys(keys);
            ChangeIndividual(f.state);
            // An empty queue shows that the scripted keys were consumed, and the absence of
            // KeysExhausted shows that no further key was requested.
            EXPECT_TRUE(f.keyboard.queue.empty()) << c.what;
            // A missing file must stay missing: the operation may not create one.
            EXPECT_EQ(f.exists("PEOPLE/ANN.PRS"), c.present) << c.what;
            if (c.present) {
                EXPECT_EQ(f.read("PEOPLE/ANN.PRS"), bytes) << c.what;
            }
        }
    }
}

TEST(ChangeIndividual, DataFileNamePointingOutsideIsRefused) {
    for (const std::initializer_list<KeyItem>& keys :
         {std::initializer_list<KeyItem>{"2", "x"},
          std::initializer_list<KeyItem>{"3", key::Enter, key::Enter, "x"}}) {
        // The directory entry's name leads out of PEOPLE to a file that exists and holds valid
        // data. The refusal must then come from the name itself, not from a failed open. The extra
        // "x" in the key lists dismisses the notice.
        Individual f;
        const std::string dir = f.directory({{"EVE", "OUT", "", "..\\OUT"}});
        f.write("OUT.PRS", f.data);
        f.keys({"2", key::Enter});
        f.keys(keys);
        ChangeIndividual(f.state);
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_NE(f.dump().find("not a plain file name"), std::string::npos) << f.dump();
        EXPECT_EQ(f.read("OUT.PRS"), f.data);
        EXPECT_EQ(f.directoryBytes(), dir);
    }
}

// A blanked file name names no data file: the sub-operations end as for a missing one, without
// calling the empty name unsafe.
TEST(ChangeIndividual, BlankDataFileNameEndsLikeAMissingFile) {
    for (const std::initializer_list<KeyItem>& keys :
         {std::initializer_list<KeyItem>{"2"}, std::initializer_list<KeyItem>{"3", key::Enter, key::Enter}}) {
        Individual f;
        const std::string dir = f.directory({{"EVE", "BLANK", "", ""}});
        // This file is what a blank name plus the extension would lead to. It holds valid data, so
        // treating the blank as a usable name would open it and ask for more keys.
        f.write("PEOPLE/.PRS", f.data);
        f.keys({"2", key::Enter});
        f.keys(keys);
        ChangeIndividual(f.state);
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_EQ(f.dump().find("plain file name"), std::string::npos) << f.dump();
        EXPECT_EQ(f.read("PEOPLE/.PRS"), f.data);
        // Ann's file is checked too, so that a blank name cannot fall through to another person's
        // data.
        EXPECT_EQ(f.dataBytes(), f.data);
        EXPECT_EQ(f.directoryBytes(), dir);
    }
}

}  // namespace
}  // namespace nu::test
