/*
 * Queues keys on a fixture, runs EditForm over a form of known values, and then reads the
 * simulated screen, the cursor and the stored values. All keys must be queued before the call,
 * because EditForm keeps reading until F10 ends it or the empty queue throws KeysExhausted. Tests
 * that end with F10 check the finished form, while those that let the queue run dry see the screen
 * as the last key left it. Two parameterized suites cover cursor movement and accepted characters,
 * and the single tests cover drawing, masking, keyboard privacy and odd field sizes.
 */
#include "ui/form.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "ui/hotkeys.h"

namespace nu {
namespace {

using test::Fixture;
using test::KeyItem;
namespace key = test::key;

// A fixture whose dedicated arrow pad keys are hot keys, as on an enhanced keyboard.
struct FormFixture : Fixture {
    // The form's arrays count from 1, so values[0] becomes field 1 on screen row 1. Every field
    // starts unmasked; a test that needs a mask or another label sets it after construction and
    // before EditForm.
    explicit FormFixture(const std::vector<std::string>& values, int column = 18) {
        state.keys.DedicatedArrowPad = true;
        state.keys.EnhancedKeyboard = true;
        DefineHotKeys(state);
        state.form.FormFieldCount = static_cast<int>(values.size());
        state.form.FormValueColumn = column;
        for (size_t i = 0; i < values.size(); ++i) {
            state.form.FormLabel[i + 1] = "Label " + std::to_string(i + 1);
            state.form.FormValue[i + 1] = values[i];
            state.form.FormMasked[i + 1] = false;
        }
    }
    int cursorRow() const { return screen.Row(); }
    // Turns a screen column into a position counted from 1 within the value: with the value column
    // at 18, column 18 is position 1 and column 27 is position 10.
    int position() const { return screen.Col() - state.form.FormValueColumn + 1; }
    // Rows whose label is shown highlighted.
    std::vector<int> highlightedLabels() const {
        std::vector<int> rows;
        // A field's number is also its screen row. Only column 1 is sampled, so a label counts as
        // highlighted by its first letter.
        for (int r = 1; r <= state.form.FormFieldCount; ++r)
            if (fg(r, 1) == 4 && bg(r, 1) == 3) rows.push_back(r);
        return rows;
    }
    // Every value cell shown highlighted, as (row, position).
    std::vector<std::pair<int, int>> highlightedCharacters() const {
        std::vector<std::pair<int, int>> cells;
        // The scan stops at the stored value's length, so a cursor standing beyond the end adds no
        // cell, and an empty stored value is not scanned.
        for (int r = 1; r <= state.form.FormFieldCount; ++r)
            for (int p = 1; p <= static_cast<int>(state.form.FormValue[r].size()); ++p)
                if (bg(r, state.form.FormValueColumn + p - 1) == 3) cells.emplace_back(r, p);
        return cells;
    }
};

// Four fields of different widths, so that every movement rule shows.
const std::vector<std::string> Widths = {"ABCDEFGHIJKLMNOPQRSTUVWX", "Q", "12345", "WXYZ"};

// F10 is the only key, so this is the form as first drawn. Labels fill columns 1 to 16, the
// opening bar stands in column 17 and the value begins in column 18. Field 4 is the last of the
// four and therefore holds both highlights.
TEST(EditForm, DrawsTheFormAndStartsOnTheLastField) {
    FormFixture f(Widths);
    f.keys({key::F10});
    EditForm(f.state);
    // The hint takes columns 42 to 55. The two colour checks look at its first and last cells.
    EXPECT_EQ(f.text(24, 42, 14), "F10 = complete");
    EXPECT_EQ(f.fg(24, 42), 4);
    EXPECT_EQ(f.bg(24, 55), 6);
    EXPECT_EQ(f.row(1), "Label 1         |ABCDEFGHIJKLMNOPQRSTUVWX|");
    EXPECT_EQ(f.row(2), "Label 2         |Q|");
    EXPECT_EQ(f.row(4), "Label 4         |WXYZ|");
    EXPECT_EQ(f.fg(1, 17), 7);
    EXPECT_EQ(f.bg(1, 18), 0);
    EXPECT_EQ(f.highlightedLabels(), std::vector<int>{4});
    EXPECT_EQ(f.highlightedCharacters(), (std::vector<std::pair<int, int>>{{4, 1}}));
    EXPECT_EQ(f.fg(4, 18), 4);
    EXPECT_EQ(f.cursorRow(), 4);
    EXPECT_EQ(f.position(), 1);
    EXPECT_TRUE(f.state.keys.FormComplete);
}

struct Movement {
    const char* name;
    std::vector<KeyItem> keys;
    int row, position;
    bool highlighted;  // false: the cursor stands beyond the value's end
    // What field 2 must hold afterwards. Cases that type into field 2 give their own value; the
    // others expect the original.
    std::string field2 = "Q";
    // GoogleTest finds this by argument-dependent lookup and prints the case's name in place of
    // the raw bytes of the struct.
    friend void PrintTo(const Movement& m, std::ostream* os) { *os << m.name; }
};

class FormMovement : public ::testing::TestWithParam<Movement> {};

// The added F10 ends the edit without moving the cursor, so the position read afterwards is where
// the case's own keys left it. The label must be highlighted even when the cursor stands beyond
// the value and no character is.
TEST_P(FormMovement, EndsWhereTheRulesSay) {
    const Movement& m = GetParam();
    FormFixture f(Widths);
    for (const auto& k : m.keys) f.keys({k});
    f.keys({key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.cursorRow(), m.row) << f.dump();
    EXPECT_EQ(f.position(), m.position);
    EXPECT_EQ(f.highlightedLabels(), std::vector<int>{m.row});
    std::vector<std::pair<int, int>> expected;
    if (m.highlighted) expected.emplace_back(m.row, m.position);
    EXPECT_EQ(f.highlightedCharacters(), expected);
    EXPECT_EQ(f.state.form.FormValue[2], m.field2);
}

// From field 4 (start) Down reaches field 1; nine Rights put the cursor on position 10 there.
const std::vector<KeyItem> ToPosition10 = {key::Down,  key::Right, key::Right, key::Right, key::Right,
                                           key::Right, key::Right, key::Right, key::Right, key::Right};
// Takes the first list by value, so ToPosition10 stays unchanged for the other cases that extend
// it.
std::vector<KeyItem> Then(std::vector<KeyItem> keys, std::initializer_list<KeyItem> more) {
    keys.insert(keys.end(), more);
    return keys;
}

// Two Downs from field 4 pass field 1 and reach field 2, whose single character is both first and
// last, so one Right or one letter leads on to field 3. From position 10 of field 1, Down keeps
// the position and lands nine cells past the Q. From there Left and Right go to field 3, position
// 1, while Down ends on field 4 and Up on field 2, each one row away from field 3. A typed letter
// replaces the Q before moving on.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormMovement,
    ::testing::Values(
        Movement{"RightMovesOneCharacter", {key::Right, key::Right}, 4, 3, true},
        Movement{"RightOffTheEndGoesToTheNextField", {key::Down, key::Down, key::Right}, 3, 1, true},
        Movement{"TypingTheLastCharacterGoesToTheNextField", {key::Down, key::Down, "z"}, 3, 1, true, "z"},
        Movement{
            "TypingOnTheLastFieldWrapsToTheFirst", {key::Right, key::Right, key::Right, "w"}, 1, 1, true},
        Movement{"EnterGoesToTheNextFieldFromAnyPosition",
                 {key::Down, key::Right, key::Right, key::Enter},
                 2,
                 1,
                 true},
        Movement{"EnterOnTheLastFieldGoesToTheFirst", {key::Right, key::Enter}, 1, 1, true},
        Movement{"LeftOnTheFirstCharacterGoesToTheStartOfThePreviousField", {key::Up, key::Left}, 2, 1, true},
        Movement{"LeftOnTheFirstFieldGoesToTheLast", {key::Down, key::Left}, 4, 1, true},
        Movement{"UpOnTheFirstFieldGoesToTheLast", {key::Down, key::Up}, 4, 1, true},
        Movement{"DownOnTheLastFieldGoesToTheFirst", {key::Down}, 1, 1, true},
        Movement{"UpAndDownKeepThePosition", {key::Right, key::Right, key::Up}, 3, 3, true},
        Movement{"DownOntoAShorterValueStandsBeyondItsEnd", Then(ToPosition10, {key::Down}), 2, 10, false},
        Movement{"TypingBeyondTheEndReplacesTheLastCharacter", Then(ToPosition10, {key::Down, "k"}), 3, 1,
                 true, "k"},
        Movement{"RightBeyondTheEndGoesToTheNextField", Then(ToPosition10, {key::Down, key::Right}), 3, 1,
                 true},
        Movement{"LeftBeyondTheEndGoesToTheNextField", Then(ToPosition10, {key::Down, key::Left}), 3, 1,
                 true},
        Movement{"DownBeyondTheEndMovesTwoFields", Then(ToPosition10, {key::Down, key::Down}), 4, 1, true},
        Movement{"UpBeyondTheEndStaysOnTheField", Then(ToPosition10, {key::Down, key::Up}), 2, 1, true},
        Movement{"IgnoredKeysDoNotMove",
                 {key::Right, key::Backspace, key::Tab, key::Esc, key::F1, "|", "}", "~"},
                 4,
                 2,
                 true}),
    [](const auto& p) { return std::string(p.param.name); });

struct Typing {
    const char* name;
    bool upperCase;
    std::vector<KeyItem> keys;
    std::string value;
    friend void PrintTo(const Typing& t, std::ostream* os) { *os << t.name; }
};

class FormTyping : public ::testing::TestWithParam<Typing> {};

// The dots show which positions were left alone. Comparing both the stored value and the screen
// catches a character that reaches only one of them. With a single field, filling the fifth
// position wraps back to the first.
TEST_P(FormTyping, StoresWhatIsAccepted) {
    const Typing& t = GetParam();
    FormFixture f({"....."});
    f.state.form.FormUpperCase = t.upperCase;
    for (const auto& k : t.keys) f.keys({k});
    f.keys({key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.state.form.FormValue[1], t.value);
    EXPECT_EQ(f.text(1, 18, 5), t.value);
}

// Refusal is not a simple upper limit: the brace at 0x7B is stored, 0x7C to 0x7F are ignored, and
// letters from 0x81 upwards are accepted again. The trailing x or y in the ignoring cases lands in
// position 1, which proves that the refused keys did not advance the cursor.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormTyping,
    ::testing::Values(
        Typing{"UpperCased", true, {"abc"}, "ABC.."}, Typing{"AsTypedWithN", false, {"abc"}, "abc.."},
        Typing{"BraceAndBlankStored", false, {"{ "}, "{ ..."},
        Typing{"BarAndAboveIgnored", false, {"|}~", "\x7f", "x"}, "x...."},
        // é ü ñ ß £ upper-cased by the character set's own pairs: ß
        // and £ have no upper case there and stay
        Typing{"LettersBeyondAsciiUpperCased", true, {"\x82\x81\xa4\xe1\x9c"}, "\x90\x9a\xa5\xe1\x9c"},
        // à ç æ á: à and á have no upper case in the set and keep
        // their accents
        Typing{"LettersWithoutAnUpperCaseKeepTheirAccent", true, {"\x85\x87\x91\xa0x"}, "\x85\x80\x92\xa0X"},
        Typing{"LettersBeyondAsciiAsTyped", false, {"\x82\x81\xe1"}, "\x82\x81\xe1.."},
        Typing{"ControlAndExtendedIgnored",
               false,
               {key::Backspace, key::Tab, key::Esc, key::F1, key::Fn(0x47), "y"},
               "y...."}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EditForm, ChangesOnlyTheValues) {
    FormFixture f({"AB", "CD"});
    f.keys({"xyz", key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.state.form.FormValue[1], "zB");  // "x" and "y" filled field 2, the wrap came back to field 1
    EXPECT_EQ(f.state.form.FormValue[2], "xy");
    EXPECT_EQ(f.state.form.FormLabel[1], "Label 1");
    EXPECT_EQ(f.state.form.FormFieldCount, 2);
    // The slot just past the last field must stay empty, so a write one field too far would show
    // here.
    EXPECT_EQ(f.state.form.FormValue[3], "");
}

TEST(EditForm, MaskedValueNeverReachesTheScreen) {
    // The masked value's letters appear nowhere else on the form.
    const std::vector<KeyItem> steps = {key::Up,   "k",     key::Left,  key::Right, key::Right,
                                        key::Down, key::Up, key::Enter, key::Up,    "y"};
    // Each round starts a fresh form and plays one key more than the round before, so the screen
    // is examined after every step; round 0 examines the first drawing. The steps hold no F10, so
    // each round ends in KeysExhausted.
    for (size_t prefix = 0; prefix <= steps.size(); ++prefix) {
        FormFixture f({"plain", "QJZV", "other"});
        f.state.form.FormMasked[2] = true;
        f.state.form.FormLabel[2] = "Password";
        for (size_t i = 0; i < prefix; ++i) f.keys({steps[i]});
        try {
            EditForm(f.state);
        } catch (const test::KeysExhausted&) {
        }
        for (int r = 1; r <= 25; ++r) {
            std::string line = f.screen.RowText(r);
            // One matching letter anywhere is enough to fail. All 25 rows are searched, so a leak
            // outside the field's own row is found too.
            EXPECT_EQ(line.find_first_of("QJZVky"), std::string::npos) << "after " << prefix << " keys\n"
                                                                       << f.dump();
        }
        EXPECT_EQ(f.text(2, 18, 4), "****") << "after " << prefix << " keys";
    }
}

// A password keeps to the characters the suite scrambles: é leaves the field and the cursor alone.
TEST(EditForm, AMaskedFieldRefusesLettersBeyondAscii) {
    FormFixture f({"plain", "QJZV"});
    f.state.form.FormMasked[2] = true;
    // The literal is split because a hex escape takes every hex digit that follows, and the letter
    // a would become part of it.
    f.keys(
        {"\x82"
         "a",
         key::F10});  // the form starts on its last field
    EditForm(f.state);
    // The a replaces the Q in position 1, which it could not do if the refused letter had moved
    // the cursor.
    EXPECT_EQ(f.state.form.FormValue[2], "aJZV");
}

TEST(EditForm, MaskedValueIsStoredAndReturnedInClear) {
    FormFixture f({"plain", "QJZV"});
    f.state.form.FormMasked[2] = true;
    f.keys({"ab", key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.state.form.FormValue[2], "abZV");
    EXPECT_EQ(f.text(2, 17, 6), "|****|");
}

TEST(EditForm, KeysArePrivateExactlyWhileTheCursorIsInAMaskedField) {
    FormFixture f({"plain", "QJZV", "other"});
    f.state.form.FormMasked[2] = true;
    // Field 3, up to the masked field 2, a letter there, up to field 1, a letter, F10.
    f.keys({"x", key::Up, "a", key::Up, "b", key::F10});
    EditForm(f.state);
    // One entry for each key read, taken before that key acts. The first Up is still read in field
    // 3 and gives false; the a and the second Up are read in field 2 and give true; b and F10 are
    // read in field 1.
    EXPECT_EQ(f.keyboard.privateAtNext, (std::vector<bool>{false, false, true, true, false, false}));
    EXPECT_FALSE(f.keyboard.Private());

    // Ctrl-C in the masked field ends the program; the keyboard is not left private.
    FormFixture g({"plain", "QJZV", "other"});
    g.state.form.FormMasked[2] = true;
    g.keys({key::Up, key::CtrlC});
    test::ExpectExit([&] { EditForm(g.state); });
    EXPECT_EQ(g.keyboard.privateAtNext, (std::vector<bool>{false, true}));
    EXPECT_FALSE(g.keyboard.Private());
}

TEST(EditForm, HighlightFollowsTheCurrentCharacter) {
    FormFixture f({"ABC"});
    f.keys({key::Right});
    // Without F10 the form is abandoned in mid-edit, so the colours are those that one Right left:
    // column 18 is back to normal and column 19 carries the highlight.
    EXPECT_THROW(EditForm(f.state), test::KeysExhausted);
    EXPECT_EQ(f.fg(1, 18), 7);
    EXPECT_EQ(f.bg(1, 18), 0);
    EXPECT_EQ(f.fg(1, 19), 4);
    EXPECT_EQ(f.bg(1, 19), 3);
    EXPECT_EQ(f.cursorRow(), 1);
    EXPECT_EQ(f.position(), 2);
}

TEST(EditForm, LabelHighlightMovesWithTheField) {
    FormFixture f({"A", "B", "C"});
    f.keys({key::Up});
    EXPECT_THROW(EditForm(f.state), test::KeysExhausted);
    EXPECT_EQ(f.highlightedLabels(), std::vector<int>{2});
    // The label of field 3 covers columns 1 to 7, and checking one cell at each end shows that the
    // old highlight was removed over its whole width.
    EXPECT_EQ(f.fg(3, 1), 7);
    EXPECT_EQ(f.bg(3, 7), 0);
}

TEST(EditForm, TwentyFourFieldsShareRowTwentyFourWithTheHint) {
    std::vector<std::string> values(24, "0   ");
    // With values at column 60 the opening bar stands in column 59, clear of the hint, which ends
    // in column 55 of the same row.
    FormFixture f(values, 60);
    f.keys({key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.text(24, 1, 8), "Label 24");
    EXPECT_EQ(f.text(24, 42, 14), "F10 = complete");
    EXPECT_EQ(f.text(24, 59, 6), "|0   |");
    EXPECT_EQ(f.cursorRow(), 24);
    EXPECT_EQ(f.position(), 1);
}

// F2 and F7 are served as hot keys while the form keeps running, so the x still lands in position
// 1 of the value.
TEST(EditForm, FunctionKeysOtherThanF10LeaveTheFormAlone) {
    FormFixture f({"AB"});
    f.keys({key::F2, key::F7, "x", key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.state.form.FormValue[1], "xB");
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);  // F2 switched the pad on its way
}

// The blank gives the field a width of one. The z fills it, and because field 2 is the last, the
// cursor wraps to field 1.
TEST(EditForm, AnEmptyValueIsEditedAsOneBlank) {
    FormFixture f({"AB", ""});
    f.keys({"z", key::F10});
    EditForm(f.state);
    EXPECT_EQ(f.state.form.FormValue[2], "z");
    EXPECT_EQ(f.cursorRow(), 1);
}

}  // namespace
}  // namespace nu
