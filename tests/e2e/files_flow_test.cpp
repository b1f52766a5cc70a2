// Options 3 and 6 in a real terminal: a food category removed through a paged pick list, and the
// people directory listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

// Twenty categories, each with its own reserved bytes, so a moved record shows where it came from.
std::vector<build::Category> Categories() {
    std::vector<build::Category> cats;
    for (int i = 1; i <= 20; ++i) {
        std::string n = std::to_string(i);
        cats.push_back({"CAT" + n, "CATEGORY NUMBER " + n, std::string(1, static_cast<char>('a' + i)) + "!"});
    }
    return cats;
}

bool Highlighted(const PtyTerminal& t, int row) {
    return t.Fg(row, 7) == 3 && t.Bg(row, 7) == 4;
}

TEST(FoodFlow, RemovesACategoryChosenThroughThePages) {
    PtyTerminal t;
    WriteConfig(t);
    const auto cats = Categories();
    t.WriteFile("CATTY.DAT", build::FoodFile(cats));
    for (const auto& c : cats) t.WriteFile(c.fileStem + ".DAT", "foods of " + c.categoryName);
    ASSERT_TRUE(StartAtMenu(t));

    t.Type("3");
    ASSERT_TRUE(t.WaitForText(1, 1, "ESC or A  to abort this area --rmvfod")) << t.Dump();
    // 21 entries (the header line first) in a window of 15 rows, 8 to 22.
    ASSERT_TRUE(t.WaitFor([&] { return Highlighted(t, 8); })) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(ShowsIn(t, 8, 2, " 1   VERSION 2.3A", 3, 4));
    EXPECT_TRUE(ShowsIn(t, 22, 2, " 15  CATEGORY NUMBER 14", 4, 3));
    EXPECT_EQ(t.Row(23), "");

    t.Send(Key::PgDn);  // the last page shows the last 15 entries: 7 to 21
    ASSERT_TRUE(t.WaitForText(8, 2, " 7   CATEGORY NUMBER 6")) << t.Dump();
    t.WaitQuiet();
    EXPECT_TRUE(Highlighted(t, 8));
    EXPECT_EQ(t.Text(22, 2, 23), " 21  CATEGORY NUMBER 20");
    t.Send(Key::PgUp);
    ASSERT_TRUE(t.WaitForText(8, 2, " 1   VERSION 2.3A")) << t.Dump();
    t.Send(Key::Down);
    t.Send(Key::Down);
    ASSERT_TRUE(t.WaitFor([&] { return Highlighted(t, 10); })) << t.Dump();
    EXPECT_EQ(t.Text(6, 30, 2), " 3");
    t.Send(Key::F7);  // leaves the list with the highlighted entry: category 2 in record 3

    ASSERT_TRUE(t.WaitFor([&] {
        return ScreenContains(
            t, "Are you sure you want me to remove " + build::Pad("CATEGORY NUMBER 2", 26) + "? <Y/N> ");
    })) << t.Dump();
    t.Type("y");
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();

    for (const auto& c : cats) {
        EXPECT_EQ(t.Exists(c.fileStem + ".DAT"), c.fileStem != "CAT2") << c.fileStem;
    }
    // The last category, reserved bytes and all, takes record 3; its old copy stays behind the count.
    std::string expected = build::FoodHeader(" 20");
    for (size_t i = 0; i < cats.size(); ++i) expected += build::FoodRecord(i == 1 ? cats.back() : cats[i]);
    EXPECT_EQ(t.ReadFile("CATTY.DAT"), expected);
}

TEST(FoodFlow, ListsThePeopleDirectory) {
    PtyTerminal t;
    WriteConfig(t);  // the people directory is drive A:, which is the current directory
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile({{"ANN", "SMITH", "ROSE", "ANN"}}));
    t.WriteFile("ANN.PRS", build::PersonDataFile());
    t.WriteFile("OLD/NOTES", "x");
    ASSERT_TRUE(StartAtMenu(t));

    t.Type("6");
    ASSERT_TRUE(t.WaitForText(4, 1, "2 - Food Files")) << t.Dump();
    EXPECT_EQ(t.Row(1), "Which data file subdirectory do you want to see?");
    EXPECT_EQ(t.Row(3), "1 - Personnel Files");
    t.Type("3");  // not a choice: the question again
    t.Type("1");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Bytes free"); })) << t.Dump();
    t.WaitQuiet();

    // Entries of 18 columns, four to a row, below the question.
    std::vector<std::string> cells;
    int freeRow = 0;
    for (int r = 5; r <= 25; ++r) {
        if (t.Row(r).find("Bytes free") != std::string::npos) {
            freeRow = r;
            break;
        }
        for (int col = 1; col + 17 <= 80; col += 18) cells.push_back(t.Text(r, col, 18));
    }
    ASSERT_GT(freeRow, 5) << t.Dump();
    auto listed = [&](const std::string& cell) {
        return std::find(cells.begin(), cells.end(), cell) != cells.end();
    };
    EXPECT_TRUE(listed("NU2-FIG .CNF      ")) << t.Dump();
    EXPECT_TRUE(listed("DIETPRS .PRS      ")) << t.Dump();
    EXPECT_TRUE(listed("ANN     .PRS      ")) << t.Dump();
    EXPECT_TRUE(listed("OLD         <DIR> ")) << t.Dump();
    EXPECT_FALSE(listed("NOTES             ")) << "a file of the sub-directory";
    EXPECT_NE(t.Row(freeRow).find_first_of("0123456789"), std::string::npos);

    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, " PRESS ANY KEY"); })) << t.Dump();
    t.Type("x");
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
}

}  // namespace
}  // namespace nu::e2e
