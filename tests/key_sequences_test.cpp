// The table of terminal sequences means the same whatever the order of its rows.
#include "platform/terminal/key_sequences.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/pc_keys.h"

namespace nu {
namespace {

// Makes the escape byte readable in failure messages, as a raw one would be acted on by the
// terminal that prints them.
std::string Shown(std::string_view sequence) {
    std::string out;
    for (char c : sequence) out += c == '\x1b' ? std::string("ESC ") : std::string(1, c);
    return out;
}

// A sequence may stand twice only where one row names the terminal on which it means another key.
TEST(KeySequences, NoSequenceStandsTwiceUnderOneCondition) {
    // The key is the pair of sequence and condition, so the same bytes may stand in two rows whose
    // conditions differ. emplace says false when the pair is already there, which names the second
    // row of a clash.
    std::set<std::pair<std::string_view, int>> seen;
    for (const SequenceRow& row : SequenceRows())
        EXPECT_TRUE(seen.emplace(row.sequence, row.when).second)
            << Shown(row.sequence) << " stands twice for the same terminals";
}

TEST(KeySequences, TheConsolesOwnMeaningsHoldOnlyOnTheConsole) {
    struct Case {
        const char* sequence;
        bool console, shift;
        uint8_t scan;  // 0: a key told by its flags or its character
        uint8_t ascii;
        uint8_t flags;
    };
    // Traced for ESC [23~: with Shift it is F11 elsewhere but F1 on the console, and on the
    // console without Shift it is F11 again. Both the console and Shift must hold for the other
    // meaning, so each is also tried alone.
    const Case cases[] = {
        {"\x1bOP", false, false, scan::F1, 0, 0},
        {"\x1bOP", true, false, 0, 0, SequenceRow::NumLockKey},
        {"\x1bOQ", false, false, scan::F2, 0, 0},
        {"\x1bOQ", true, false, pc::KeypadSlash, '/', SequenceRow::Extended},
        {"\x1bOR", false, false, scan::F3, 0, 0},
        {"\x1bOR", true, false, pc::KeypadStar, '*', 0},
        {"\x1bOS", false, false, scan::F4, 0, 0},
        {"\x1bOS", true, false, pc::KeypadMinus, '-', 0},
        {"\x1bOl", false, false, pc::KeypadComma, ',', 0},
        {"\x1bOl", true, false, pc::KeypadPlus, '+', 0},
        {"\x1b[23~", false, true, scan::F11, 0, 0},
        {"\x1b[23~", true, false, scan::F11, 0, 0},
        {"\x1b[23~", true, true, scan::F1, 0, 0},
        {"\x1b[24~", false, true, scan::F12, 0, 0},
        {"\x1b[24~", true, true, scan::F2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Shown(c.sequence) + (c.console ? " on the console" : " elsewhere") +
                     (c.shift ? " with Shift" : ""));
        // An unknown sequence gives a null pointer, as the last check shows, so the row is tested
        // before its fields are read.
        const SequenceRow* row = FindSequence(c.sequence, c.console, c.shift);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->scan, c.scan);
        EXPECT_EQ(row->ascii, c.ascii);
        EXPECT_EQ(row->flags, c.flags);
    }
    EXPECT_EQ(FindSequence("\x1b[99~", false, false), nullptr);
}

}  // namespace
}  // namespace nu
