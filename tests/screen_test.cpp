/*
 * Drives a TextScreen through Locate, Print, SetBand and Color, then reads the cells and the
 * cursor back. Rows and columns count from 1, and the cursor stands on the column after the last
 * character printed.
 */
#include "platform/terminal/screen.h"

#include <gtest/gtest.h>

namespace nu {
namespace {

TEST(TextScreen, PrintWrapsAtColumn80AndScrollsInsideTheBand) {
    TextScreen scr;
    scr.Locate(25, 75);
    scr.Print("ABCDEFGH");  // 6 fit on row 25, the rest scroll the screen up one row
    EXPECT_EQ(scr.Text(24, 75, 6), "ABCDEF");
    EXPECT_EQ(scr.Text(25, 1, 2), "GH");
    EXPECT_EQ(scr.Row(), 25);
    EXPECT_EQ(scr.Col(), 3);
}

TEST(TextScreen, AFullRowDefersTheWrapUntilTheNextCharacter) {
    TextScreen scr;
    scr.Locate(3, 1);
    scr.Print(std::string(80, 'x'));
    EXPECT_EQ(scr.Row(), 3);
    EXPECT_EQ(scr.Col(), 81);
    scr.Print("", LineEnd);
    EXPECT_EQ(scr.Row(), 4);  // the line end and the wrap are one move
    EXPECT_EQ(scr.Col(), 1);
}

TEST(TextScreen, BandConfinesScrolling) {
    TextScreen scr;
    scr.Locate(1, 1);
    scr.Print("TOP");
    scr.Locate(12, 1);
    scr.Print("BELOW");
    // The cursor was left on row 12 and is not located again, so SetBand itself has to bring it
    // into rows 8 to 10, or BELOW would be overwritten.
    scr.SetBand(8, 10);
    for (int i = 0; i < 5; ++i) scr.Print("line" + std::to_string(i), LineEnd);
    scr.ResetBand();
    EXPECT_EQ(scr.Text(1, 1, 3), "TOP");
    EXPECT_EQ(scr.Text(12, 1, 5), "BELOW");
    EXPECT_EQ(scr.Text(8, 1, 5), "line3");
    EXPECT_EQ(scr.Text(9, 1, 5), "line4");
    // The line end after line4 scrolls the band once more, which leaves its last row blank.
    EXPECT_EQ(scr.Text(10, 1, 5), "     ");
}

TEST(TextScreen, ColoursWithBlinkAndClearUsesTheBackground) {
    TextScreen scr;
    scr.Color(27, 1);
    scr.Locate(2, 2);
    scr.Print("A");
    // The foreground reads back as the full 27 although the cell also carries blink as a flag of
    // its own.
    EXPECT_EQ(scr.FgAt(2, 2), 27);
    EXPECT_TRUE(scr.At(2, 2).blink);
    EXPECT_EQ(scr.BgAt(2, 2), 1);
    scr.Color(7, 4);
    scr.Cls();
    EXPECT_EQ(scr.BgAt(25, 80), 4);
    EXPECT_EQ(scr.Row(), 1);
}

}  // namespace
}  // namespace nu
