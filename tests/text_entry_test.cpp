/*
 * Drives EnterText with queued keys and checks the resulting text, the echo on the screen, the
 * keys left unread and the hot key reported. A table of Entry cases runs through one parameterized
 * test, each with a fresh EntryFixture; separate tests cover a hot key already pending, the F2 pad
 * switch and the echo's colours. Keys must be queued before EnterText is called, since waiting on
 * an empty queue throws.
 */
#include "ui/text_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"
#include "ui/hotkeys.h"

namespace nu {
namespace {

using test::Fixture;
using test::KeyItem;
namespace key = test::key;

// Leaves the cursor at row 5, column 31, since the one-character prompt fills column 30. The echo
// checks count from that column, and the F2 test relies on DedicatedArrowPad starting out true.
struct EntryFixture : Fixture {
    EntryFixture() {
        state.keys.DedicatedArrowPad = true;
        state.keys.EnhancedKeyboard = true;
        DefineHotKeys(state);
        screen.Locate(5, 30);
        screen.Print("#");  // the caller's prompt ends just before the entry
    }
};

struct Entry {
    const char* name;
    // Kept but not echoed: with AB here, typing c and then three backspaces leaves AB in the text
    // and a blank row.
    std::string text;  // on entry
    // Limits the text only when one of the two flags below is set; with both off, a maximum of 2
    // still lets abcd through.
    int maxLength;
    bool stopWhenFull, numericOnly;
    std::string exitKeys;
    LetterCase letters;
    std::vector<KeyItem> keys;
    // Differs from echo when the entry ends on a key that replaces the text: in numeric mode 12
    // and then the exit key give A, while the row still shows 12.
    std::string result;
    std::string echo;     // the row from the entry's first column, blanks at its end trimmed
    size_t keysLeft = 0;  // keys still queued: the entry ended before them
    // 0 stands for no hot key. The cases expect 14 for Down, 9 for PgDn and 7 for F7.
    int hotKeyCode = 0;
    friend void PrintTo(const Entry& e, std::ostream* os) { *os << e.name; }
};

class TextEntry : public ::testing::TestWithParam<Entry> {};

TEST_P(TextEntry, FollowsTheEntryRules) {
    const Entry& e = GetParam();
    EntryFixture f;
    for (const auto& k : e.keys) f.keys({k});
    std::string text = e.text;
    EnterText(f.state, text,
              {.EntryMaxLength = e.maxLength,
               .EntryStopWhenFull = e.stopWhenFull,
               .EntryNumericOnly = e.numericOnly},
              e.exitKeys, e.letters);
    EXPECT_EQ(text, e.result);
    std::string echo = f.text(5, 31, 50);
    // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole string
    // is erased and equals an empty echo.
    echo.erase(echo.find_last_not_of(' ') + 1);
    EXPECT_EQ(echo, e.echo);
    // Backspaces must stop at the entry's first column and leave the prompt standing.
    EXPECT_EQ(f.text(5, 30, 1), "#");
    EXPECT_EQ(f.keyboard.queue.size(), e.keysLeft);
    EXPECT_EQ(static_cast<int>(f.state.keys.HotKeyCode), e.hotKeyCode);
}

constexpr LetterCase Upper = LetterCase::Upper, AsTyped = LetterCase::AsTyped;
const std::string Esc(1, '\x1b');

// Filling a limited entry does not end it; the next character does. With a maximum of 4, 12345
// stores 1234, drops the 5 and leaves z queued, while a backspace after 1234 makes room for a 5.
// Numeric mode skips letters and the slash but keeps points and minus signs. There an exit key
// replaces the text, and it is matched after upper-casing: a ends the entry under Upper but is
// skipped under AsTyped. Outside numeric mode it is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEntry,
    ::testing::Values(
        Entry{"EchoesUntilEnter", "", 10, 0, 0, "A", AsTyped, {"ab", key::Enter, "z"}, "ab", "ab", 1},
        Entry{"UpperCases", "", 10, 0, 0, "A", Upper, {"aZ9", key::Enter}, "AZ9", "AZ9"},
        // é ñ ß: the first two by the character set's pairs, ß has no upper case there
        Entry{"UpperCasesBeyondAscii",
              "",
              10,
              0,
              0,
              "A",
              Upper,
              {"\x82\xa4\xe1", key::Enter},
              "\x90\xa5\xe1",
              "\x90\xa5\xe1"},
        Entry{"NumericModeRefusesLettersBeyondAscii",
              "",
              25,
              0,
              1,
              "A",
              Upper,
              {"1\x82"
               "2",
               key::Enter},
              "12",
              "12"},
        Entry{"StopsWhenFullAndDropsTheKey", "", 4, 1, 0, "A", Upper, {"12345", "z"}, "1234", "1234", 1},
        Entry{"BackspaceStillWorksWhenFull",
              "",
              4,
              1,
              0,
              "A",
              Upper,
              {"1234", key::Backspace, "5", key::Enter},
              "1235",
              "1235"},
        Entry{"NoLimitWithoutStopOrNumeric", "", 2, 0, 0, "A", AsTyped, {"abcd", key::Enter}, "abcd", "abcd"},
        Entry{"NumericModeLimitsToMaxLength",
              "",
              25,
              0,
              1,
              "A",
              Upper,
              {std::string(25, '7'), "8", "z"},
              std::string(25, '7'),
              std::string(25, '7'),
              1},
        Entry{"NumericModeIgnoresSlashAndLetters",
              "",
              25,
              0,
              1,
              "A",
              Upper,
              {"1/2b3", key::Enter},
              "123",
              "123"},
        Entry{"NumericModeAcceptsPointsAndMinus",
              "",
              25,
              0,
              1,
              "A",
              Upper,
              {"1.2.3", "5-", key::Enter},
              "1.2.35-",
              "1.2.35-"},
        Entry{"ExitKeyEndsNumericEntryAlone", "", 25, 0, 1, "A", Upper, {"12a", "z"}, "A", "12", 1},
        Entry{"ExitKeyNeedsItsOwnCase", "", 25, 0, 1, "A", AsTyped, {"12a", key::Enter}, "12", "12"},
        Entry{"ExitKeyIsTypedOutsideNumericMode", "", 25, 0, 0, "A", Upper, {"xa", key::Enter}, "XA", "XA"},
        Entry{"EscReplacesTheText", "", 25, 0, 0, "A", Upper, {"12", key::Esc, "z"}, Esc, "12", 1},
        Entry{"EscInNumericMode", "", 25, 0, 1, "A", Upper, {"12", key::Esc}, Esc, "12"},
        Entry{"BackspaceAtTheStartDoesNothing",
              "",
              25,
              0,
              0,
              "A",
              AsTyped,
              {key::Backspace, "a", key::Enter},
              "a",
              "a"},
        Entry{"BackspaceKeepsTheTextHeldOnEntry",
              "AB",
              25,
              0,
              0,
              "A",
              AsTyped,
              {"c", key::Backspace, key::Backspace, key::Backspace, key::Enter},
              "AB",
              ""},
        Entry{"BackspaceErasesTheEcho",
              "",
              25,
              0,
              0,
              "A",
              AsTyped,
              {"abc", key::Backspace, key::Backspace, "x", key::Enter},
              "ax",
              "ax"},
        Entry{"TabAndExtendedKeysIgnored",
              "",
              25,
              0,
              0,
              "A",
              AsTyped,
              {key::Tab, key::F1, key::Fn(scan::Home), key::Pad(scan::Delete), "q", key::Enter},
              "q",
              "q"},
        Entry{"HotKeyBeforeTheFirstCharacter", "", 25, 0, 1, "A", Upper, {key::Down, "1"}, "", "", 1, 14},
        Entry{"HotKeyKeepsWhatWasTyped", "", 25, 0, 1, "A", Upper, {"12", key::PgDn, "3"}, "12", "12", 1, 9},
        Entry{"FunctionHotKeyEndsTheEntry", "", 4, 1, 0, "A", Upper, {"7", key::F7}, "7", "7", 0, 7}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(EnterText, PendingHotKeyEndsTheEntryWithoutWaiting) {
    EntryFixture f;  // no keys queued: waiting would throw
    f.state.keys.HotKeyCode = HotKey::F10;
    std::string text;
    EnterText(f.state, text, {.EntryMaxLength = 4, .EntryStopWhenFull = true}, "A", LetterCase::Upper);
    EXPECT_EQ(text, "");
    // EnterText leaves the pending code set, so its caller can still act on the key.
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::F10);
}

TEST(EnterText, F2SwitchesThePadAndEndsTheEntry) {
    EntryFixture f;
    f.keys({"5", key::F2});
    std::string text;
    EnterText(f.state, text, {.EntryMaxLength = 4, .EntryStopWhenFull = true}, "A", LetterCase::Upper);
    EXPECT_EQ(text, "5");
    // F2 does two things at once: it flips the pad setting and is reported as a hot key, with the
    // typed text kept.
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::F2);
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);
}

TEST(EnterText, EchoKeepsTheCallersColours) {
    EntryFixture f;
    f.screen.Color(14, 1);
    f.keys({"ab", key::Enter});
    std::string text;
    EnterText(f.state, text, {.EntryMaxLength = 4, .EntryStopWhenFull = true}, "A", LetterCase::Upper);
    // The two characters land in columns 31 and 32, so this looks at a typed one, and Enter leaves
    // the cursor just after it at 33.
    EXPECT_EQ(f.fg(5, 32), 14);
    EXPECT_EQ(f.bg(5, 32), 1);
    EXPECT_EQ(f.screen.Col(), 33);
}

}  // namespace
}  // namespace nu
