// Options 1 and 2 in a real terminal: choosing a person from the pick list, the date dialogue and
// the day items form driven by the keys a terminal sends, and removing a person.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

const build::Person Ann{"ANN", "SMITH", "ROSE", "ANN"};
const build::Person Bob{"BOB", "JONES", "", "BOB"};
const build::Person Cat{"CAT", "WHITE", "PURR", "CAT"};

void WritePeople(PtyTerminal& t, const std::vector<build::Person>& people) {
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile(people));
}

// Picks the person in list entry `entry` (2 = the first person) with the arrow keys and Enter.
::testing::AssertionResult PickPerson(PtyTerminal& t, int entry) {
    if (!t.WaitForText(4, 1, "Select new person to work"))
        return ::testing::AssertionFailure() << "no selection screen\n" << t.Dump();
    if (!t.WaitFor([&] { return t.Fg(8, 7) == 3 && t.Bg(8, 7) == 4; }))
        return ::testing::AssertionFailure() << "no highlight on entry 1\n" << t.Dump();
    for (int i = 1; i < entry; ++i) {
        t.Send(Key::Down);
        int row = 7 + i + 1;
        if (!t.WaitFor([&] { return t.Fg(row, 7) == 3 && t.Bg(row, 7) == 4; }))
            return ::testing::AssertionFailure() << "highlight did not reach row " << row << "\n" << t.Dump();
    }
    t.Send(Key::Enter);
    return ::testing::AssertionSuccess();
}

struct ShownDate {
    int day;
    std::string month;
    int year;
};

ShownDate DateOnRow7(const PtyTerminal& t) {
    return {std::atoi(t.Text(7, 1, 2).c_str()), t.Text(7, 5, 3), std::atoi(t.Text(7, 9, 5).c_str())};
}

// Sends `key` and waits until the date shown is no longer `was`.
::testing::AssertionResult Step(PtyTerminal& t, Key key) {
    std::string was = t.Text(7, 1, 13);
    t.Send(key);
    if (!t.WaitFor([&] { return t.Text(7, 1, 13) != was; }))
        return ::testing::AssertionFailure() << "date did not change\n" << t.Dump();
    return ::testing::AssertionSuccess();
}

TEST(PeopleFlow, ChangesTheItemsOfOneDayOfAPerson) {
    PtyTerminal t;
    WritePeople(t, {Ann, Bob});
    build::Day day5{};
    day5[0] = 7;  // reserved for the suite
    day5[1] = 1500;
    day5[2] = 150;
    day5[4] = -3;
    for (int k = 24; k < 30; ++k) day5[k] = static_cast<int16_t>(k - 13);
    std::vector<build::Day> days(5);
    days[3][1] = 2222;  // 4 January, must stay as it is
    days[4] = day5;
    const std::string before = build::PersonDataFile(days);
    t.WriteFile("ANN.PRS", before);
    ASSERT_TRUE(StartAtMenu(t));

    t.Type("1");
    ASSERT_TRUE(PickPerson(t, 2));
    ASSERT_TRUE(t.WaitForText(1, 1, "Change data on an individual")) << t.Dump();
    t.Type("2");

    // The date dialogue opens on today, the day highlighted.
    ASSERT_TRUE(t.WaitFor([&] {
        return ScreenContains(t, "What date do you want to change data items on? ");
    })) << t.Dump();
    ASSERT_TRUE(t.WaitForText(9, 15, "Which is Julian ")) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 3, 3, "Increment the date with the cursor/arrow keys.", 7, 1));
    EXPECT_TRUE(ShowsIn(t, 4, 10, "<-  -> changes to day, month, year", 7, 1));
    EXPECT_TRUE(ShowsIn(t, 5, 6, "Press <CR> to indicate the date is correct", 7, 1));
    EXPECT_EQ(TodayText(), " " + std::to_string(DateOnRow7(t).day) + " " + DateOnRow7(t).month + " " +
                               std::to_string(DateOnRow7(t).year));
    EXPECT_EQ(t.Fg(7, 2), 4);
    EXPECT_EQ(t.Bg(7, 2), 6);
    const int year = DateOnRow7(t).year;

    // Walk to 5 January of this year with the arrow keys, watching the date as a user does.
    while (DateOnRow7(t).day > 5) ASSERT_TRUE(Step(t, Key::Down));
    while (DateOnRow7(t).day < 5) ASSERT_TRUE(Step(t, Key::Up));
    t.Send(Key::Right);  // to the month
    ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 5) == 6; })) << t.Dump();
    while (DateOnRow7(t).month != "JAN") ASSERT_TRUE(Step(t, Key::Up));
    t.Send(Key::Left);  // back to the day
    ASSERT_TRUE(t.WaitFor([&] { return t.Bg(7, 2) == 6 && t.Bg(7, 5) == 0; })) << t.Dump();
    EXPECT_EQ(DateOnRow7(t).year, year);
    using namespace std::chrono;
    const char* weekdays[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};
    unsigned wd = weekday(sys_days(std::chrono::year(year) / January / 5)).c_encoding();
    EXPECT_EQ(t.Text(7, 15, 11 + static_cast<int>(std::string(weekdays[wd]).size())),
              std::string("Which is a ") + weekdays[wd]);
    EXPECT_EQ(t.Text(9, 15, 19), "Which is Julian  5 ");
    t.Send(Key::Enter);

    // The day items form of 5 January: values right-justified, 0 as blanks.
    ASSERT_TRUE(t.WaitForText(24, 42, "F10 = complete")) << t.Dump();
    t.WaitQuiet();
    EXPECT_EQ(t.Text(1, 1, 49), "Reserved for program: change will not take affect");
    EXPECT_EQ(t.Text(1, 59, 8), "|     7|");
    EXPECT_EQ(t.Text(2, 59, 8), "|  1500|");
    EXPECT_EQ(t.Text(3, 59, 8), "|   150|");
    EXPECT_EQ(t.Text(4, 59, 8), "|      |");
    EXPECT_EQ(t.Text(5, 59, 8), "|    -3|");
    EXPECT_TRUE(ShowsIn(t, 24, 1, "VIT. D **---------------(IU", 4, 3));
    for (int i = 0; i < 22; ++i) t.Send(Key::Up);
    ASSERT_TRUE(t.WaitFor([&] { return t.Fg(2, 1) == 4 && t.Bg(2, 1) == 3; })) << t.Dump();
    t.Type("1234.5");  // fills the field and moves on to field 3
    t.Type("    99");
    t.Send(Key::Up);
    t.Send(Key::Up);
    t.Send(Key::Up);  // field 1: what is typed there is not stored
    t.Type("   999");
    ASSERT_TRUE(t.WaitForText(1, 60, "   999")) << t.Dump();
    t.Send(Key::F10);

    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Change another date?  Y/[N] "); })) << t.Dump();
    t.Type("n");
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    // The menu shows the date worked on.
    EXPECT_EQ(t.Text(4, 65, 11), " 5 JAN " + std::to_string(year));

    build::Day expected = day5;
    expected[1] = 1234;  // 1234.5: halves go to the even neighbour
    expected[2] = 99;
    days[4] = expected;
    EXPECT_EQ(t.ReadFile("ANN.PRS"), build::PersonDataFile(days));
}

struct RemoveCase {
    const char* name;
    std::string answer;
    bool removed;
};

TEST(PeopleFlow, RemovesAPersonOnlyWhenConfirmed) {
    const std::vector<RemoveCase> cases = {{"yes", "y", true}, {"no", "n", false}, {"Enter", "\r", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal t;
        WritePeople(t, {Ann, Bob, Cat});
        const std::string directory = t.ReadFile("DIETPRS.PRS");
        for (const char* f : {"ANN.PRS", "BOB.PRS", "CAT.PRS"}) t.WriteFile(f, build::PersonDataFile());
        t.WriteFile("ANN.ALL", "other programs' data");
        ASSERT_TRUE(StartAtMenu(t));

        t.Type("2");
        ASSERT_TRUE(t.WaitForText(4, 1, "Select new person to work")) << t.Dump();
        ASSERT_TRUE(t.WaitFor([&] { return t.Fg(8, 7) == 3 && t.Bg(8, 7) == 4; })) << t.Dump();
        EXPECT_EQ(t.Text(9, 2, 14), " 2   ANN SMITH");
        // The number typed, corrected with Backspace as a terminal sends it.
        t.Type("3");
        ASSERT_TRUE(t.WaitForText(5, 31, "3")) << t.Dump();
        t.Send(Key::Backspace);
        ASSERT_TRUE(t.WaitForText(5, 31, " ")) << t.Dump();
        t.Type("2");
        t.Send(Key::Enter);

        ASSERT_TRUE(t.WaitFor([&] {
            return ScreenContains(t, "Are you sure you want me to remove ANN SMITH? <Y/[N]> ");
        })) << t.Dump();
        EXPECT_EQ(t.Row(1), "ANN SMITH");
        if (c.answer == "\r")
            t.Send(Key::Enter);
        else
            t.Type(c.answer);
        ASSERT_TRUE(WaitForMenu(t)) << t.Dump();

        EXPECT_EQ(t.Exists("ANN.PRS"), !c.removed);
        EXPECT_EQ(t.Exists("ANN.ALL"), !c.removed);
        EXPECT_TRUE(t.Exists("BOB.PRS"));
        EXPECT_TRUE(t.Exists("CAT.PRS"));
        if (c.removed) {
            // The last person moves into the gap; the old copy stays behind the new count.
            EXPECT_EQ(t.ReadFile("DIETPRS.PRS"), build::PersonnelHeader(" 3") + build::PersonnelRecord(Cat) +
                                                     build::PersonnelRecord(Bob) +
                                                     build::PersonnelRecord(Cat));
        } else {
            EXPECT_EQ(t.ReadFile("DIETPRS.PRS"), directory);
        }
    }
}

}  // namespace
}  // namespace nu::e2e
