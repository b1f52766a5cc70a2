/*
 * Checks the wording shown when a terminal is smaller than 80x25. One test compares exact lines at
 * chosen sizes, the other sweeps a grid of sizes for rules that hold whatever the wording. Both
 * call SizeNotice with plain numbers, so no terminal is needed.
 */
#include "platform/terminal/size_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nu {
namespace {

using Lines = std::vector<std::string>;

TEST(SizeNotice, TheFullestWordingThatFitsDownToTheSizeAlone) {
    struct Case {
        int cols, rows;
        Lines lines;
    };
    // The sizes sit at the edges where the wording changes. The "Please make it" sentence has 57
    // characters, so it fits 57 columns and gives way at 56. "Terminal 14x3," is exactly 14 long,
    // so 13 columns fall back to "Needs 80x25", which holds down to 11.
    const std::vector<Case> cases = {
        {79,
         25,
         {"The terminal is 79x25.", "Please make it at least 80 columns wide and 25 rows high.",
          "Ctrl-C ends the program."}},
        {57,
         3,
         {"The terminal is 57x3.", "Please make it at least 80 columns wide and 25 rows high.",
          "Ctrl-C ends the program."}},
        {56, 24, {"The terminal is 56x24.", "It needs at least 80x25.", "Ctrl-C ends the program."}},
        {80, 2, {"The terminal is 80x2; it needs 80x25.", "Ctrl-C ends the program."}},
        {200, 1, {"The terminal is 200x1; it needs 80x25. Ctrl-C ends the program."}},
        {20, 5, {"Terminal 20x5,", "needs 80x25.", "Ctrl-C ends."}},
        {14, 3, {"Terminal 14x3,", "needs 80x25.", "Ctrl-C ends."}},
        {13, 3, {"Needs 80x25"}},
        {40, 1, {"Needs 80x25"}},
        {11, 1, {"Needs 80x25"}},
        {10, 10, {"80x25"}},
        {5, 1, {"80x25"}},
        {3, 2, {"80x"}},
        {1, 1, {"8"}},
        {1000, 2, {"The terminal is 1000x2; it needs 80x25.", "Ctrl-C ends the program."}},
    };
    for (const auto& c : cases) {
        Lines lines = SizeNotice(c.cols, c.rows);
        EXPECT_EQ(lines, c.lines) << c.cols << "x" << c.rows;
        // Nothing is ever cut off: every line fits, and there are no more lines than rows.
        EXPECT_LE(static_cast<int>(lines.size()), c.rows) << c.cols << "x" << c.rows;
        for (const auto& line : lines) EXPECT_LE(static_cast<int>(line.size()), c.cols) << line;
    }
}

TEST(SizeNotice, EverySizeBelowTheScreenGetsANoticeThatFits) {
    for (int cols = 1; cols <= 100; ++cols) {
        for (int rows = 1; rows <= 30; ++rows) {
            // Both dimensions must suffice to be skipped: 100x24 is still checked, since its rows
            // fall short.
            if (cols >= 80 && rows >= 25) continue;
            Lines lines = SizeNotice(cols, rows);
            ASSERT_FALSE(lines.empty());
            ASSERT_LE(static_cast<int>(lines.size()), rows) << cols << "x" << rows;
            for (const auto& line : lines)
                ASSERT_LE(static_cast<int>(line.size()), cols) << cols << "x" << rows;
            // From 5 columns on, the size the program needs is always said.
            if (cols >= 5) {
                // The needed size may stand in any line, so the flag gathers over all of them; at
                // 20x5 it is in the second.
                bool says = false;
                for (const auto& line : lines) says = says || line.find("80") != std::string::npos;
                EXPECT_TRUE(says) << cols << "x" << rows;
            }
        }
    }
}

}  // namespace
}  // namespace nu
