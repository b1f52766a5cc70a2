/*
 * Checks how a notice is cut into rows and where it lands on the screen. The first test calls
 * WrapWords alone; the second fills a 25-row screen, places the cursor, queues a key, runs
 * ShowNotice and reads the rows back.
 */
#include "ui/notice.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace nu {
namespace {

// Runs of blanks shrink to one, and an empty text still gives one empty row. At width 20, "counts
// 101 people;" takes 18 and " at" would make 21, so the row ends there. A word wider than the row
// has to be cut, as the path is at 8.
TEST(WrapWords, BreaksOnlyBetweenWords) {
    struct Case {
        std::string text;
        size_t width;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"short", 10, {"short"}},
        {"counts 101 people; at most 100 can be used",
         20,
         {"counts 101 people;", "at most 100 can be", "used"}},
        {"exactly ten", 11, {"exactly ten"}},
        {"a  doubled   blank", 80, {"a doubled blank"}},
        {"C:\\A\\VERY\\LONG\\PATH\\NAME x", 8, {"C:\\A\\VER", "Y\\LONG\\P", "ATH\\NAME", "x"}},
        {"", 80, {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WrapWords(c.text, c.width), c.rows) << c.text;
        for (const auto& row : WrapWords(c.text, c.width)) EXPECT_LE(row.size(), c.width) << c.text;
    }
}

// Where the notice goes: on a fresh row below what the screen shows, or, when that has too few
// rows left, on the bottom rows, so nothing above scrolls away.
TEST(ShowNotice, StartsOnAFreshRowAndNeverScrolls) {
    // The path is one word of 74 characters. It can't follow "Nothing found in", takes "(an" to
    // reach 78, and would need 84 with "empty".
    const std::string longText =
        "Nothing found in A:\\" + std::string(70, 'X') + "\\ (an empty or missing directory)";
    struct Case {
        const char* name;
        int row, col;  // the cursor before
        std::vector<std::string> texts;
        int firstRow;
        std::vector<std::string> rows;
    };
    // At row 24, column 9, the fresh row is 25, but three rows are needed, so the notice starts at
    // 25 - 3 + 1 = 23.
    const Case cases[] = {
        {"behind text", 5, 30, {"One problem"}, 6, {"One problem", "             PRESS ANY KEY"}},
        {"at a row's start", 5, 1, {"One problem"}, 5, {"One problem", "             PRESS ANY KEY"}},
        {"two texts, near the bottom",
         24,
         9,
         {"Reason", "VERDICT"},
         23,
         {"Reason", "VERDICT", "             PRESS ANY KEY"}},
        {"a long text wrapped between words",
         3,
         1,
         {longText},
         3,
         {"Nothing found in", "A:\\" + std::string(70, 'X') + "\\ (an", "empty or missing directory)",
          "             PRESS ANY KEY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Fixture f;
        // Each row names itself, so a scroll by one would show as "row2" on row 1.
        for (int r = 1; r <= 25; ++r) {
            f.screen.Locate(r, 1);
            f.screen.Print("row" + std::to_string(r));
        }
        f.screen.Locate(c.row, c.col);
        // Queued beforehand because ShowNotice takes a key; the empty queue afterwards proves that
        // it did.
        f.keys({"x"});
        ShowNotice(f.state, c.texts);
        EXPECT_TRUE(f.keyboard.queue.empty());
        for (int r = 1; r < c.firstRow; ++r) EXPECT_EQ(f.row(r), "row" + std::to_string(r)) << f.dump();
        for (size_t i = 0; i < c.rows.size(); ++i)
            EXPECT_EQ(f.row(c.firstRow + static_cast<int>(i)), c.rows[i]) << f.dump();
    }
}

}  // namespace
}  // namespace nu
