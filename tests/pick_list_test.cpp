/*
 * Drives PickFromList with queued keys on a virtual screen and checks both what it draws and what
 * it hands back. ListFixture prepares the entries, a starting selection and a few caller rows; a
 * test then queues its keys, calls run() and reads the results from the shared state. The key
 * queue must hold whatever ends the list, because a wait on an empty queue throws KeysExhausted.
 * Two tables of cases cover paging and typed answers, and the single tests after them cover
 * colours, odd counts, preset state and overlong entries.
 */
#include "ui/pick_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "text.h"
#include "ui/hotkeys.h"

namespace nu {
namespace {

using test::Fixture;
using test::KeyItem;
namespace key = test::key;

// The expected window spans rows 8 to 22 and columns 2 to 39, one entry per row. The constructor
// sets the starting state, so a test that needs another selection or a pending hot key sets it
// after construction and before run().
struct ListFixture : Fixture {
    explicit ListFixture(int itemCount) : count(itemCount) {
        state.keys.DedicatedArrowPad = true;
        state.keys.EnhancedKeyboard = true;
        DefineHotKeys(state);
        // Entries 1 to 101 are filled whatever the count, so a list of 5 still has text behind its
        // end, and a row drawn past the count would show it.
        for (int k = 1; k <= 101; ++k) state.personnel.ListItems[k] = "Entry " + std::to_string(k);
        state.pick.ListSelection = 1;
        state.pick.PickListAbort = PickAbort::None;
        state.keys.HotKeyCode = HotKey::None;
        // The caller's own lines above and below the window.
        for (int r : {1, 7, 23, 24}) {
            screen.Locate(r, 1);
            screen.Print("caller row " + std::to_string(r));
        }
    }
    // ListSelection goes in as the entry to start from and holds the result afterwards; ListAnswer
    // receives the typed text.
    void run() {
        PickFromList(state, state.personnel.ListItems, count, state.pick.ListSelection, state.pick.ListAnswer,
                     answerField);
    }
    TextEntrySettings answerField{.EntryMaxLength = 4, .EntryStopWhenFull = true, .EntryNumericOnly = false};
    int windowRows() const { return count < 15 ? count : 15; }
    // The entry number shown on each window row.
    std::vector<long> shown() const {
        std::vector<long> entries;
        // The number takes the five columns from 2 to 6, and the entry's text starts at column 7.
        for (int i = 0; i < windowRows(); ++i) entries.push_back(LeadingNumber(text(8 + i, 2, 5)));
        return entries;
    }
    // Scans all 15 possible window rows, even for a shorter list, so a stray or leftover highlight
    // is reported too. The highlight is the normal colour pair, 4 on 3, swapped.
    std::vector<int> highlightedRows() const {
        std::vector<int> rows;
        for (int r = 8; r <= 22; ++r)
            if (fg(r, 2) == 3 && bg(r, 2) == 4) rows.push_back(r);
        return rows;
    }
    int count;
};

// Range(16, 15) gives 16 to 30, a full page.
std::vector<long> Range(long from, int n) {
    std::vector<long> v;
    for (int i = 0; i < n; ++i) v.push_back(from + i);
    return v;
}

struct Paging {
    const char* name;
    int count;
    std::vector<KeyItem> keys;
    long firstShown;
    int selection;  // the highlighted entry, which Enter returns
    // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the
    // raw bytes of the struct.
    friend void PrintTo(const Paging& p, std::ostream* os) { *os << p.name; }
};

class PickListPaging : public ::testing::TestWithParam<Paging> {};

TEST_P(PickListPaging, ShowsThePageAndHighlight) {
    const Paging& p = GetParam();
    ListFixture f(p.count);
    for (const auto& k : p.keys) f.keys({k});
    f.keys({key::Enter});
    f.run();
    EXPECT_EQ(f.shown(), Range(p.firstShown, f.windowRows())) << f.dump();
    EXPECT_EQ(f.state.pick.ListSelection, p.selection);
    // Expects exactly one highlighted row, which also proves the old highlight was erased. With
    // entry 40 on the page starting at 26, that row is 8 + 14 = 22.
    EXPECT_EQ(f.highlightedRows(), std::vector<int>{8 + static_cast<int>(p.selection - p.firstShown)});
    EXPECT_EQ(f.state.pick.PickListAbort, PickAbort::None);
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::None);
}

const std::vector<KeyItem> Downs(int n) {
    return std::vector<KeyItem>(static_cast<size_t>(n), key::Down);
}
std::vector<KeyItem> Join(std::vector<KeyItem> a, const std::vector<KeyItem>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Forty entries give a last page starting at 40 - 15 + 1 = 26, so two PgDn go 1, 16, 26 rather
// than 31. PgUp from there goes to 11, then stops at 1. On the last page 14 Downs reach entry 40
// and a fifteenth returns to 26. Names become test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickListPaging,
    ::testing::Values(
        Paging{"FortyFirstPage", 40, {}, 1, 1}, Paging{"FortyPgDn", 40, {key::PgDn}, 16, 16},
        Paging{"FortyPgDnTwiceShowsAFullLastPage", 40, {key::PgDn, key::PgDn}, 26, 26},
        Paging{"FortyPgDnOnTheLastPageStays", 40, {key::PgDn, key::PgDn, key::PgDn}, 26, 26},
        Paging{"FortyPgUpFromTheLastPage", 40, {key::PgDn, key::PgDn, key::PgUp}, 11, 11},
        Paging{"FortyPgUpTwice", 40, {key::PgDn, key::PgDn, key::PgUp, key::PgUp}, 1, 1},
        Paging{"FortyPgUpOnTheFirstPageStays",
               40,
               {key::PgDn, key::PgDn, key::PgUp, key::PgUp, key::PgUp},
               1,
               1},
        Paging{"DownMovesTheHighlight", 40, Downs(3), 1, 4},
        Paging{"DownOffThePageShowsTheNext", 40, Downs(15), 16, 16},
        Paging{"DownOffTheLastPageReturnsToItsFirstRow", 40, Join({key::PgDn, key::PgDn}, Downs(15)), 26, 26},
        Paging{"DownToTheLastEntry", 40, Join({key::PgDn, key::PgDn}, Downs(14)), 26, 40},
        Paging{"UpOffThePageShowsThePreviousWithItsFirstRow", 40, {key::PgDn, key::Up}, 1, 1},
        Paging{"UpOnEntryOneStays", 40, {key::Up}, 1, 1},
        Paging{"PagingPutsTheHighlightOnTheFirstRow", 40, Join(Downs(4), {key::PgDn}), 16, 16},
        Paging{"FiveFirstPage", 5, {}, 1, 1},
        Paging{"FivePgDnRedrawsTheSamePage", 5, Join(Downs(2), {key::PgDn}), 1, 1},
        Paging{"FivePgUpRedrawsTheSamePage", 5, Join(Downs(3), {key::PgUp}), 1, 1},
        Paging{"FiveDownOffTheEndReturnsToTheFirstRow", 5, Downs(5), 1, 1},
        Paging{"FiveDownToTheLast", 5, Downs(4), 1, 5},
        Paging{"LeftRightAndF2ChangeNothing", 40, {key::Down, key::Left, key::Right, key::F2}, 1, 2}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PickFromList, DrawsTheWindowInItsColours) {
    ListFixture f(40);
    f.keys({key::Down, key::Enter});
    f.run();
    for (int i = 0; i < 15; ++i) {
        const int row = 8 + i;
        const int n = 1 + i;
        // Padding the number to 5 puts the text at column 7; padding the whole to 38 fills the row
        // to column 39.
        EXPECT_EQ(f.text(row, 2, 38), PadTo(PadTo(NumText(n), 5) + "Entry " + std::to_string(n), 38));
        const bool highlighted = n == 2;
        // Samples the number, the start of the text and the last padded column; columns 1 and 40
        // just outside must stay unpainted.
        for (int c : {2, 7, 39}) {
            EXPECT_EQ(f.fg(row, c), highlighted ? 3 : 4) << row << "," << c;
            EXPECT_EQ(f.bg(row, c), highlighted ? 4 : 3) << row << "," << c;
        }
        EXPECT_EQ(f.bg(row, 1), 0);
        EXPECT_EQ(f.bg(row, 40), 0);
    }
    for (int r : {1, 7, 23, 24}) EXPECT_EQ(f.row(r), "caller row " + std::to_string(r));
    EXPECT_EQ(f.text(6, 30, 3), " 2 ");
    EXPECT_EQ(f.screen.CurrentFg(), 7);
    EXPECT_EQ(f.screen.CurrentBg(), 0);
}

// Five entries fill rows 8 to 12, so row 13 still belongs to the caller.
TEST(PickFromList, FewEntriesUseOnlyTheirRows) {
    ListFixture f(5);
    f.screen.Locate(13, 1);
    f.screen.Print("below the window");
    f.keys({key::Enter});
    f.run();
    EXPECT_EQ(f.row(13), "below the window");
    EXPECT_EQ(f.text(12, 7, 7), "Entry 5");
    EXPECT_EQ(f.bg(13, 2), 0);
}

// No Enter is queued, so run() throws while the list is still up and the screen can be read at
// that moment. With 101 entries the last page starts at 87; seven PgDn end there and two Downs
// give 89.
TEST(PickFromList, HighlightedNumberIsShownAfterEachHotKey) {
    ListFixture f(101);
    f.keys({key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn});
    f.keys({key::Down, key::Down});
    EXPECT_THROW(f.run(), test::KeysExhausted);
    EXPECT_EQ(f.text(6, 30, 5), " 89  ");
    ListFixture g(101);
    g.keys({key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::PgDn, key::Down, key::PgUp,
            key::PgUp, key::PgUp, key::PgUp, key::PgUp, key::PgUp, key::PgUp});
    EXPECT_THROW(g.run(), test::KeysExhausted);
    EXPECT_EQ(g.text(6, 30, 5), " 1   ");  // nothing left of the longer number before it
}

struct Answer {
    const char* name;
    bool numericOnly;
    int maxLength;
    bool stopWhenFull;
    std::vector<KeyItem> keys;
    int selection;
    std::string answer;
    int abort = 0;
    int hotKeyCode = 0;
    // Keys still queued on return show where input stopped: "12345" then "6" leaves one, since the
    // 5 ends the full answer and is dropped.
    size_t keysLeft = 0;
    friend void PrintTo(const Answer& a, std::ostream* os) { *os << a.name; }
};

class PickListAnswer : public ::testing::TestWithParam<Answer> {};

TEST_P(PickListAnswer, ReturnsTheChoice) {
    const Answer& a = GetParam();
    ListFixture f(40);
    f.answerField = {.EntryMaxLength = a.maxLength,
                     .EntryStopWhenFull = a.stopWhenFull,
                     .EntryNumericOnly = a.numericOnly};
    for (const auto& k : a.keys) f.keys({k});
    f.run();
    EXPECT_EQ(f.state.pick.ListSelection, a.selection);
    EXPECT_EQ(f.state.pick.ListAnswer, a.answer);
    EXPECT_EQ(static_cast<int>(f.state.pick.PickListAbort), a.abort);  // 1: A, 2: Esc
    EXPECT_EQ(static_cast<int>(f.state.keys.HotKeyCode), a.hotKeyCode);
    EXPECT_EQ(f.keyboard.queue.size(), a.keysLeft);
}

// A selection of 0 means no entry was chosen, and the typed text is still returned: "99" is above
// the count of 40. A function key takes the highlighted entry over typed digits, so Down, "5", F10
// gives 2 with the answer "5". Letters come back in upper case.
INSTANTIATE_TEST_SUITE_P(
    Cases, PickListAnswer,
    ::testing::Values(
        Answer{"EnterTakesTheHighlighted", 0, 4, 1, {key::Down, key::Down, key::Enter}, 3, ""},
        Answer{"TypedNumberWinsOverTheHighlight", 0, 4, 1, {key::Down, "7", key::Enter}, 7, "7"},
        Answer{"NumberAboveTheCountIsNone", 0, 4, 1, {"99", key::Enter}, 0, "99"},
        Answer{"LastEntryByNumber", 0, 4, 1, {"40", key::Enter}, 40, "40"},
        Answer{"LetterAAborts", 0, 4, 1, {"a", key::Enter}, 0, "A", 1},
        Answer{"LetterAEndsNumericEntryAtOnce", 1, 4, 1, {"1a", "9"}, 0, "A", 1, 0, 1},
        Answer{"AWithOtherTextIsNotAnAbort", 0, 4, 1, {"ab", key::Enter}, 1, "AB"},
        Answer{"EscAborts", 0, 4, 1, {"3", key::Esc}, 0, "\x1b", 2},
        Answer{"F10TakesTheHighlighted", 0, 4, 1, {key::Down, "5", key::F10}, 2, "5", 0, 10},
        Answer{"F7TakesTheHighlighted", 0, 4, 1, {key::PgDn, key::F7}, 16, "", 0, 7},
        Answer{"DigitsBeforeAHotKeyAreLost", 0, 4, 1, {"3", key::Down, key::Enter}, 2, ""},
        Answer{"FifthKeyEndsAFullAnswer", 0, 4, 1, {"12345", "6"}, 0, "1234", 0, 0, 1},
        Answer{"ShortFullAnswerIsAnEntry", 0, 2, 1, {"123"}, 12, "12"},
        Answer{"NegativeNumberPassesBack", 0, 4, 1, {"-3", key::Enter}, -3, "-3"},
        Answer{"FractionNamesNoEntry", 0, 4, 1, {"2.5", key::Enter}, -1, "2.5"},
        Answer{"WholeNumberWithAPoint", 0, 4, 1, {"12.", key::Enter}, 12, "12."},
        Answer{"TextWithoutANumberTakesTheHighlighted", 0, 4, 1, {key::Down, "x", key::Enter}, 2, "X"},
        Answer{"NumberBeforeOtherText", 0, 4, 1, {"9z", key::Enter}, 9, "9Z"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(PickFromList, CountOutsideTheListReturnsAtOnce) {
    for (int count : {0, -1, 102}) {
        ListFixture f(count);
        // A nonzero start proves that the 0 afterwards was written by the call.
        f.state.pick.ListSelection = 5;
        f.run();  // no keys queued: any wait would throw
        EXPECT_EQ(f.state.pick.ListSelection, 0) << count;
        EXPECT_EQ(f.bg(8, 2), 0) << count;
    }
}

// The given entry becomes the top row, so the page runs from 20 to 34 instead of keeping to
// multiples of 15.
TEST(PickFromList, StartsFromTheGivenEntry) {
    ListFixture f(40);
    f.state.pick.ListSelection = 20;
    f.keys({key::Enter});
    f.run();
    EXPECT_EQ(f.shown(), Range(20, 15));
    EXPECT_EQ(f.state.pick.ListSelection, 20);
}

// The key queue is empty, so returning at all shows that nothing was waited for. The hot key stays
// set for the caller.
TEST(PickFromList, PendingF10LeavesWithoutWaiting) {
    ListFixture f(40);
    f.state.keys.HotKeyCode = HotKey::F10;
    f.run();
    EXPECT_EQ(f.state.pick.ListSelection, 1);
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::F10);
}

TEST(PickFromList, LongEntriesRunPastTheWindow) {
    ListFixture f(5);
    f.state.personnel.ListItems[2] = std::string(50, 'L');
    f.keys({key::Enter});
    f.run();
    EXPECT_EQ(f.text(9, 7, 50), std::string(50, 'L'));
    // Fifty characters from column 7 end at column 56, well past the window's edge at 39, and
    // still carry its background.
    EXPECT_EQ(f.bg(9, 56), 3);
}

// Entry 5 sits on row 12. From column 7 of 80, 74 characters fit there and 80 on row 13, so the
// last 6 would reach row 14, which must keep its text. The scrolling band must span rows 1 to 25
// after the return.
TEST(PickFromList, AnEntryThatWrapsNeverScrollsTheRestOfTheScreen) {
    ListFixture f(5);
    f.state.personnel.ListItems[5] = std::string(160, 'W');  // wraps twice from the last window row
    f.screen.Locate(14, 1);
    f.screen.Print("below the band");
    f.keys({key::Enter});
    f.run();
    EXPECT_EQ(f.row(14), "below the band");
    EXPECT_EQ(f.row(7), "caller row 7");
    EXPECT_EQ(f.row(1), "caller row 1");
    EXPECT_EQ(f.screen.BandTop(), 1);
    EXPECT_EQ(f.screen.BandBottom(), 25);
}

}  // namespace
}  // namespace nu
