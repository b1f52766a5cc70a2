/*
 * Checks day-number arithmetic, then drives the date dialogue with queued keys and reads the
 * result back from a simulated screen and the shared calendar state. The arithmetic is compared
 * day by day with the standard chrono calendar. EnterDate behaves differently on its first call,
 * which takes the clock's date silently; later calls open the dialogue. DateFixture therefore
 * spends that first call in its constructor, after the calendar tables are read and the clock is
 * set, so its dialogue method reaches the interactive form. Tests that leave out the accepting key
 * expect KeysExhausted and inspect the screen as it stood while waiting.
 */
#include "ui/date_entry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "fixture.h"
#include "text.h"
#include "ui/hotkeys.h"

namespace nu {
namespace {

using test::Fixture;
using test::KeyItem;
namespace key = test::key;
namespace chr = std::chrono;

// ---- calendar arithmetic, checked against the standard library's calendar ----

TEST(Calendar, SerialDaysCountEveryDayFrom1901To2099) {
    // Expected numbers are counted from this value, so the loop proves that days advance by one
    // but not where the count begins. FixedPointsOfTheDayCount pins the absolute position.
    const double start = SerialDay(1901, 1, 1);
    const chr::sys_days first = chr::year{1901} / 1 / 1;
    const chr::sys_days last = chr::year{2099} / 12 / 31;
    for (chr::sys_days day = first; day <= last; day += chr::days{1}) {
        const chr::year_month_day ymd{day};
        const int y = static_cast<int>(ymd.year()), m = static_cast<int>(unsigned(ymd.month())),
                  d = static_cast<int>(unsigned(ymd.day()));
        const double n = start + static_cast<double>((day - first).count());
        ASSERT_EQ(SerialDay(y, m, d), n) << y << "-" << m << "-" << d;
        // Converting back must give the same date, which catches errors at month ends and leap
        // days that a one-way check could share with its expectation.
        const Date back = DateOfSerial(n);
        ASSERT_EQ(back.year, y) << n;
        ASSERT_EQ(back.month, m) << n;
        ASSERT_EQ(back.day, d) << n;
        // c_encoding counts Sunday as 0 to Saturday as 6, while the tables run from 1 to 7.
        // Thursday, 1 January 1987, is 4 in chrono and 5 here.
        ASSERT_EQ(WeekdayOfSerial(n), static_cast<int>(chr::weekday{day}.c_encoding()) + 1) << n;
    }
}

TEST(Calendar, FixedPointsOfTheDayCount) {
    EXPECT_EQ(SerialDay(1987, 1, 1), 1419758);
    EXPECT_EQ(WeekdayOfSerial(1419758), 5);  // THURSDAY
}

struct Weekday {
    int year, month, day;
    const char* name;
};

// Two of the dates lie before 1987, the lowest year the dialogue steps to, so weekday lookup must
// not depend on that limit. The tables have to be read first because the names live in the state.
TEST(Calendar, WeekdayNamesIncludingYearsBeforeTheBase) {
    Fixture f;
    ReadCalendarTables(f.state);
    for (const Weekday& w :
         {Weekday{1980, 1, 1, "TUESDAY"}, Weekday{1986, 12, 27, "SATURDAY"}, Weekday{1992, 2, 28, "FRIDAY"},
          Weekday{2000, 1, 1, "SATURDAY"}, Weekday{1990, 1, 5, "FRIDAY"}})
        EXPECT_EQ(f.state.calendar.DayName[WeekdayOfSerial(SerialDay(w.year, w.month, w.day))], w.name)
            << w.year;
}

// Date takes month, day, year, whereas SerialDay takes year, month, day. The text starts with one
// space and does not pad the day, so its length varies between 5 JAN and 25 DEC.
TEST(Calendar, DateText) {
    Fixture f;
    ReadCalendarTables(f.state);
    EXPECT_EQ(DateText(f.state, Date{1, 5, 1990}), " 5 JAN 1990");
    EXPECT_EQ(DateText(f.state, Date{12, 25, 1990}), " 25 DEC 1990");
    EXPECT_EQ(DateText(f.state, Date{3, 15, 1991}), " 15 MAR 1991");
}

// February starts at 29 in the table; the dialogue later adjusts it to the year shown. Month names
// sit four characters apart in MonthHeader, with month m at zero-based offset 4m - 1, so November
// begins at 43.
TEST(Calendar, TablesAreFilledAndTheScreenCleared) {
    Fixture f;
    f.screen.Print("left over");
    ReadCalendarTables(f.state);
    EXPECT_EQ(f.row(1), "");
    EXPECT_EQ(f.state.calendar.MonthLength[2], 29);
    EXPECT_EQ(f.state.calendar.MonthLength[12], 31);
    EXPECT_EQ(f.state.calendar.MonthName[9], "SEP");
    EXPECT_EQ(f.state.calendar.DayName[7], "SATURDAY");
    EXPECT_EQ(f.state.calendar.MonthHeader.substr(4 * 11 - 1, 3), "NOV");
}

// ---- EnterDate ----

struct DateFixture : Fixture {
    // The lock flags get known values so that the help rows are predictable. The closing EnterDate
    // call needs no keys: it only takes over today's date and year. Without it, the first dialogue
    // in a test would return today instead of asking.
    explicit DateFixture(Date today) {
        state.keys.DedicatedArrowPad = true;
        state.keys.EnhancedKeyboard = true;
        state.keys.NumLockOn = true;
        state.keys.CapsLockOn = false;
        DefineHotKeys(state);
        ReadCalendarTables(state);
        clock.today = today;
        EnterDate(state, state.calendar.WorkDay, state.calendar.DateParts, "CONVERT",
                  state.calendar.WorkDateText);
    }
    // Keys are appended to the queue, so a test may queue some beforehand and pass just the final
    // Enter here. WorkDay is set on each call because the dialogue opens on the day it holds,
    // counted in the current year.
    void dialogue(int startDay, std::initializer_list<KeyItem> k) {
        keys(k);
        state.calendar.WorkDay = startDay;
        EnterDate(state, state.calendar.WorkDay, state.calendar.DateParts, "Which date? ",
                  state.calendar.WorkDateText);
    }
    std::string shownDate() const { return text(7, 1, 13); }
    // Finds the left edge of the highlight by its colour pair, foreground 4 on background 6. Zero
    // means no part of the date is highlighted, since columns start at 1.
    int highlightedColumn() const {
        for (int c = 1; c <= 13; ++c)
            if (fg(7, c) == 4 && bg(7, c) == 6) return c;
        return 0;
    }
};

// Uses the plain Fixture because DateFixture would already have spent the first call. The 200 in
// WorkDay must be ignored and replaced by 5. DateBase ends up as the serial of 31 December of the
// previous year, so subtracting it from a date's serial gives the day number directly.
TEST(EnterDate, FirstCallReturnsTodayAndShowsNothing) {
    Fixture f;
    ReadCalendarTables(f.state);
    f.screen.Print("untouched");
    f.clock.today = Date{1, 5, 1990};
    f.state.calendar.WorkDay = 200;
    EnterDate(f.state, f.state.calendar.WorkDay, f.state.calendar.DateParts, "Some question? ",
              f.state.calendar.WorkDateText);
    EXPECT_EQ(f.state.calendar.WorkDay, 5);
    EXPECT_EQ(f.state.calendar.DateParts[1], 1);
    EXPECT_EQ(f.state.calendar.DateParts[2], 5);
    EXPECT_EQ(f.state.calendar.DateParts[3], 1990);
    EXPECT_EQ(f.state.calendar.WorkDateText, " 5 JAN 1990");
    EXPECT_TRUE(f.state.calendar.DateReady);
    EXPECT_EQ(f.row(1), "untouched");
    EXPECT_EQ(f.state.calendar.DateBase, SerialDay(1990, 1, 1) - 1);
}

// startDay counts in currentYear and may lie outside that year, as 0 and 366 do. dayNumber counts
// in the year finally shown, which can be a different one.
struct Dialogue {
    const char* name;
    int currentYear;
    int startDay;
    std::vector<KeyItem> keys;  // Enter follows
    std::string shown;          // row 7, columns 1 to 13, when accepted
    int dayNumber;
    std::string weekday;
    friend void PrintTo(const Dialogue& d, std::ostream* os) { *os << d.name; }
};

class DateDialogueCase : public ::testing::TestWithParam<Dialogue> {};

TEST_P(DateDialogueCase, ShowsAndAcceptsTheDate) {
    const Dialogue& d = GetParam();
    // Only the year of this date matters to the result, because startDay replaces the day number
    // before the dialogue opens.
    DateFixture f(Date{6, 1, d.currentYear});
    for (const auto& k : d.keys) f.keys({k});
    f.dialogue(d.startDay, {key::Enter});
    EXPECT_EQ(f.shownDate(), d.shown) << f.dump();
    EXPECT_EQ(f.state.calendar.WorkDay, d.dayNumber);
    // The number is a leading space plus digits, padded to five characters, so 75 must be followed
    // by two blanks. Checking the padding shows that digits of a longer number are gone.
    EXPECT_EQ(f.text(9, 15, 16) + f.text(9, 31, 5),
              "Which is Julian " + PadTo(" " + std::to_string(d.dayNumber), 5));
    // 11 is the length of "Which is a ", and the last 5 are blanks that must follow the name,
    // enough to cover the tail of a longer weekday.
    EXPECT_EQ(f.text(7, 15, static_cast<int>(11 + d.weekday.size() + 5)),
              "Which is a " + d.weekday + "     ");
    // The date text and the parts name the date shown.
    const std::string dayText = std::to_string(f.state.calendar.DateParts[2]);
    // The shown form has fixed positions: day at offset 0, month at 4, year at 9. The stored text
    // uses single spaces and an unpadded day, so " 1  JAN  1991" on screen corresponds to " 1 JAN
    // 1991" here.
    EXPECT_EQ(f.state.calendar.WorkDateText,
              " " + dayText + " " + d.shown.substr(4, 3) + " " + d.shown.substr(9, 4));
    EXPECT_EQ(f.state.calendar.MonthName[f.state.calendar.DateParts[1]], d.shown.substr(4, 3));
    EXPECT_EQ(f.state.calendar.DateParts[3], std::stoi(d.shown.substr(9, 4)));
}

const KeyItem Up = key::Up, Down = key::Down, Right = key::Right, Left = key::Left;

// A start day outside the year opens in the neighbouring year, but stepping the day or month wraps
// inside the year shown. A day missing from the new month spills over: 31 January plus a month
// becomes 31 February, hence 1 March, day 31 + 28 + 1 = 60. The same happens to 29 February when
// the year moves to 1993. Years wrap upward from 2075 to 1987, while Down at 1987 stays put.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateDialogueCase,
    ::testing::Values(
        Dialogue{"Day366IsNextNewYear", 1990, 366, {}, " 1  JAN  1991", 1, "TUESDAY"},
        Dialogue{"Day0IsLastNewYearsEve", 1990, 0, {}, "31  DEC  1989", 365, "SUNDAY"},
        Dialogue{"LeapFebruary", 1992, 59, {}, "28  FEB  1992", 59, "FRIDAY"},
        Dialogue{"LeapDay", 1992, 59, {Up}, "29  FEB  1992", 60, "SATURDAY"},
        Dialogue{"AfterTheLeapDay", 1992, 59, {Up, Up}, " 1  MAR  1992", 61, "SUNDAY"},
        Dialogue{"DayUpAtYearEndStaysInTheYear", 1990, 365, {Up}, " 1  JAN  1990", 1, "MONDAY"},
        Dialogue{"DayDownAtYearStartStaysInTheYear", 1990, 1, {Down}, "31  DEC  1990", 365, "MONDAY"},
        Dialogue{"MonthUpFromDecember", 1990, 349, {Right, Up}, "15  JAN  1990", 15, "MONDAY"},
        Dialogue{"MonthDownFromJanuary", 1990, 15, {Right, Down}, "15  DEC  1990", 349, "SATURDAY"},
        Dialogue{"MonthUpToAShorterMonth", 1990, 31, {Right, Up}, " 1  MAR  1990", 60, "THURSDAY"},
        Dialogue{"MonthDownToAShorterMonth", 1990, 90, {Right, Down}, " 1  MAR  1990", 60, "THURSDAY"},
        Dialogue{"DayDownAcrossAMonth", 1990, 60, {Down}, "28  FEB  1990", 59, "WEDNESDAY"},
        Dialogue{"LeapDayYearUp", 1992, 60, {Right, Right, Up}, " 1  MAR  1993", 60, "MONDAY"},
        Dialogue{"LastYearUpWrapsToTheFirst", 2075, 1, {Left, Up}, " 1  JAN  1987", 1, "THURSDAY"},
        Dialogue{"FirstYearDownStays", 1987, 1, {Left, Down}, " 1  JAN  1987", 1, "THURSDAY"},
        Dialogue{"YearDown", 1990, 74, {Left, Down, Down}, "15  MAR  1988", 75, "TUESDAY"},
        Dialogue{
            "DayNumbersCountInTheirOwnYear", 1990, 74, {Right, Right, Up}, "15  MAR  1991", 74, "FRIDAY"},
        Dialogue{"OtherKeysChangeNothing",
                 1990,
                 74,
                 {"x", key::F7, key::F10, key::PgUp, key::PgDn, key::F1, key::Backspace},
                 "15  MAR  1990",
                 74,
                 "THURSDAY"},
        Dialogue{"TabActsAsRight", 1990, 74, {key::Tab, Up}, "15  APR  1990", 105, "SUNDAY"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EnterDate, EscAcceptsLikeEnter) {
    DateFixture f(Date{6, 1, 1991});
    f.dialogue(74, {key::Esc});
    EXPECT_EQ(f.state.calendar.WorkDay, 74);
    EXPECT_EQ(f.state.calendar.WorkDateText, " 15 MAR 1991");
}

// The caller gets back 74 with no year attached. Reopening with that number therefore counts it in
// the clock's year, 1990, although 1991 was accepted just before.
TEST(EnterDate, AcceptedDaysCarryNoYear) {
    DateFixture f(Date{6, 1, 1990});
    f.dialogue(74, {key::Right, key::Right, key::Up, key::Enter});
    EXPECT_EQ(f.state.calendar.WorkDateText, " 15 MAR 1991");
    f.dialogue(f.state.calendar.WorkDay, {key::Enter});
    EXPECT_EQ(f.shownDate(), "15  MAR  1990");
}

// The parts form a ring of day, month, year, starting at columns 1, 4 and 9. Left from the day
// reaches the year. No Enter is queued, so the highlight is read while the dialogue waits for a
// key.
TEST(EnterDate, HighlightMovesBetweenTheParts) {
    struct Move {
        std::vector<KeyItem> keys;
        int column;
    };
    const std::vector<Move> moves = {
        {{}, 1},
        {{key::Right}, 4},
        {{key::Right, key::Right}, 9},
        {{key::Right, key::Right, key::Right}, 1},
        {{key::Left}, 9},
        {{key::Left, key::Left}, 4},
        {{key::Left, key::Left, key::Left}, 1},
        {{key::Tab, key::Tab}, 9},
    };
    for (const Move& m : moves) {
        DateFixture f(Date{6, 1, 1990});
        for (const auto& k : m.keys) f.keys({k});
        EXPECT_THROW(f.dialogue(74, {}), test::KeysExhausted);
        EXPECT_EQ(f.highlightedColumn(), m.column) << m.keys.size() << " keys";
        EXPECT_EQ(f.screen.Row(), 7);
        EXPECT_EQ(f.screen.Col(), m.column);
    }
}

TEST(EnterDate, DrawsTheFixedScreen) {
    DateFixture f(Date{6, 1, 1990});
    // Right moves the highlight to the month before accepting, so the colour checks below can tell
    // a highlighted part from plain ones. The highlight covers columns 4 to 7, one column before
    // the month name itself.
    f.dialogue(5, {key::Right, key::Enter});
    EXPECT_EQ(f.text(1, 20, 12), "Which date? ");
    EXPECT_EQ(f.fg(1, 20), 7);
    EXPECT_EQ(f.bg(1, 20), 1);
    EXPECT_EQ(f.bg(1, 19), 0);
    EXPECT_EQ(f.bg(1, 40), 0);
    EXPECT_EQ(f.text(3, 3, 46), "Increment the date with the cursor/arrow keys.");
    EXPECT_EQ(f.text(4, 10, 34), "<-  -> changes to day, month, year");
    EXPECT_EQ(f.text(5, 6, 42), "Press <CR> to indicate the date is correct");
    for (int r : {3, 4, 5}) EXPECT_EQ(f.bg(r, 12), 1) << r;
    EXPECT_EQ(f.shownDate(), " 5  JAN  1990");
    // The month is highlighted, the day and year are not.
    for (int c : {4, 5, 6, 7}) {
        EXPECT_EQ(f.fg(7, c), 4);
        EXPECT_EQ(f.bg(7, c), 6);
    }
    for (int c : {1, 2, 9, 13}) {
        EXPECT_EQ(f.fg(7, c), 7);
        EXPECT_EQ(f.bg(7, c), 0);
    }
    EXPECT_EQ(f.bg(7, 15), 0);
    EXPECT_EQ(f.bg(9, 15), 0);
}

// Expected help rows for one combination of flags. Requests beginning "Please put" use colour 27
// and satisfied settings use 11. Without the dedicated pad, row 21 is empty and the last case
// expects "CAPS Lock off" although capsLock is true, so the text is no plain copy of the flag.
struct Locks {
    bool pad, numLock, capsLock;
    std::string row20, row21;  // from column 1 and from column 27
    int capsColour, numColour;
    std::string Name() const {
        return std::string(pad ? "Y" : "N") + (numLock ? "Y" : "N") + (capsLock ? "Y" : "N");
    }
    friend void PrintTo(const Locks& l, std::ostream* os) { *os << l.Name(); }
};

class DateLockLines : public ::testing::TestWithParam<Locks> {};

TEST_P(DateLockLines, ShowTheSetUpOfTheLastMenu) {
    const Locks& l = GetParam();
    DateFixture f(Date{6, 1, 1990});
    // The flags must be set after the constructor, which assigns its own, and before the dialogue
    // draws its rows.
    f.state.keys.DedicatedArrowPad = l.pad;
    f.state.keys.NumLockOn = l.numLock;
    f.state.keys.CapsLockOn = l.capsLock;
    f.dialogue(5, {key::Enter});
    EXPECT_EQ(f.row(20), l.row20);
    EXPECT_EQ(f.bg(20, 1), 1);
    EXPECT_EQ(f.fg(20, 27), l.capsColour);
    EXPECT_EQ(f.row(21), l.row21);
    // An empty row 21 has no text whose colour could be checked; numColour is just 0 in that case.
    if (!l.row21.empty()) {
        EXPECT_EQ(f.fg(21, 27), l.numColour);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DateLockLines,
    ::testing::Values(Locks{true, true, false, "Use dedicated arrow pad   CAPS Lock off",
                            std::string(26, ' ') + "NUM Lock on", 11, 11},
                      Locks{true, false, false, "Use dedicated arrow pad   CAPS Lock off",
                            std::string(26, ' ') + "Please put NUM Lock on", 11, 27},
                      Locks{true, true, true, "Use dedicated arrow pad   Please put CAPS Lock off",
                            std::string(26, ' ') + "NUM Lock on", 27, 11},
                      Locks{false, true, true, "Use arrows on Numeric Pad CAPS Lock off", "", 11, 0}),
    [](const auto& p) { return p.param.Name(); });

TEST(EnterDate, LockLinesAreDrawnOnce) {
    DateFixture f(Date{6, 1, 1990});
    f.dialogue(5, {key::F2, key::Enter});  // F2 switches the pad while the dialogue runs
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);
    // The flag has changed, yet the rows still describe the pad as it was when the dialogue
    // opened.
    EXPECT_EQ(f.text(20, 1, 23), "Use dedicated arrow pad");
    EXPECT_EQ(f.text(21, 27, 11), "NUM Lock on");
}

// Opening does not force 1980 into the permitted years. The first key read does, even "x", which
// otherwise changes nothing, so the weekday and the stored text follow to 1987.
TEST(EnterDate, ASystemDateBeforeTheYearLimitsOpensInItsYearAndJumpsAtTheFirstStep) {
    DateFixture f(Date{1, 1, 1980});
    EXPECT_EQ(f.state.calendar.WorkDateText, " 1 JAN 1980");
    EXPECT_THROW(f.dialogue(1, {}), test::KeysExhausted);
    EXPECT_EQ(f.shownDate(), " 1  JAN  1980");
    EXPECT_EQ(f.text(7, 15, 18), "Which is a TUESDAY");
    f.dialogue(1, {"x", key::Enter});
    EXPECT_EQ(f.shownDate(), " 1  JAN  1987");
    EXPECT_EQ(f.text(7, 15, 19), "Which is a THURSDAY");
    EXPECT_EQ(f.state.calendar.WorkDateText, " 1 JAN 1987");
}

TEST(EnterDate, ShorterDayNumbersWipeLongerOnes) {
    DateFixture f(Date{6, 1, 1990});
    // Day 339 is 334 + 5, and 5 January is day 5, so one digit has to replace three.
    f.dialogue(339, {key::Right, key::Up, key::Enter});  // 5 DEC to 5 JAN
    EXPECT_EQ(f.text(9, 15, 22), "Which is Julian  5    ");
    EXPECT_EQ(f.text(7, 15, 22), "Which is a FRIDAY     ");  // "WEDNESDAY" wiped
}

// The February entry is shared state that the dialogue rewrites. Day 40 is 9 February; the first
// run ends in 1990 and leaves 28, the second steps two years up to 1992 and must restore 29.
TEST(EnterDate, MonthLengthOfFebruaryFollowsTheYearShown) {
    DateFixture f(Date{6, 1, 1990});
    f.dialogue(40, {key::Down, key::Enter});
    EXPECT_EQ(f.state.calendar.MonthLength[2], 28);
    f.dialogue(40, {key::Left, key::Up, key::Up, key::Enter});  // 1992
    EXPECT_EQ(f.state.calendar.MonthLength[2], 29);
}

}  // namespace
}  // namespace nu
