/*
 * Checks the calls that wait for a key: the any-key prompt, the plain wait, the yes/no question
 * and the dialogues built on the same waits. Keys are queued on the fixture before the call, and
 * the result is read from the state, mostly state.prompt, and from the screen. One table drives
 * every kind of wait into Ctrl-C and expects the same ending from each. The last test follows the
 * keyboard's private flag key by key.
 */
#include "ui/waits.h"

#include <functional>
#include <string>
#include <vector>

#include "fixture.h"
#include "ui/date_entry.h"
#include "ui/form.h"
#include "ui/hotkeys.h"
#include "ui/pick_list.h"
#include "ui/text_entry.h"

namespace nu {
namespace {

using test::Fixture;
namespace key = test::key;

// Sets the keyboard flags and then defines the hot keys, so F1 and F2 act as hot keys during the
// waits.
struct WaitFixture : Fixture {
    WaitFixture() {
        state.keys.EnhancedKeyboard = true;
        state.keys.DedicatedArrowPad = true;
        DefineHotKeys(state);
    }
};

TEST(Waits, PressAnyKeyPromptsAtColumn13OfThisRowOrTheNext) {
    WaitFixture f;
    f.screen.Locate(5, 4);
    f.keys({"x"});
    PressAnyKey(f.state);
    EXPECT_EQ(f.text(5, 13, 14), " PRESS ANY KEY");
    // The typed x is stored in upper case.
    EXPECT_EQ(f.state.prompt.LastKey, "X");

    // Column 40 is already past column 13, so the prompt moves down to row 8 and leaves row 7
    // alone.
    f.screen.Locate(7, 40);
    f.keys({"q"});
    PressAnyKey(f.state);
    EXPECT_EQ(f.text(8, 13, 14), " PRESS ANY KEY");
    EXPECT_EQ(f.row(7), "");
}

TEST(Waits, WaitKeySkipsHotKeysAndKeepsExtendedKeys) {
    WaitFixture f;
    f.state.keys.NumLockOn = true;
    KeyEvent arrowWithoutNumLock = key::Up;
    // The event's own NumLock flag disagrees with the one in the state, and the arrow must still
    // arrive as an extended key.
    arrowWithoutNumLock.numLock = false;
    f.keys({key::F2, arrowWithoutNumLock});
    WaitKey(f.state);
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);  // F2 ran during the wait
    // An extended key is two characters, NUL and the scan code. Building the string from a list
    // keeps the NUL, which would end a C string.
    EXPECT_EQ(f.state.prompt.LastKey, std::string({'\0', static_cast<char>(scan::Up)}));
}

TEST(Waits, AskYesNoTakesYNAndEnterOnly) {
    const std::pair<std::vector<test::KeyItem>, bool> cases[] = {
        {{"y"}, true},
        {{"n"}, false},
        {{key::Enter}, false},
        {{"x", key::F1, key::Esc, "7", "Y"}, true},
        {{"x", key::F1, key::Esc, "7", "n"}, false},
    };
    for (const auto& [keys, answer] : cases) {
        WaitFixture f;
        f.keys(keys);
        AskYesNo(f.state);
        EXPECT_EQ(f.state.prompt.YesNoAnswer, answer);
        // An empty queue shows that the keys ahead of the answer were read and passed over.
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

// The dialogues read their keys through the same waits, so Ctrl-C ends every one of them alike:
// at once, with status 0, no message, and a cleared screen in normal colours.
TEST(Waits, CtrlCAtAnyWaitEndsTheProgramWithAClearScreen) {
    struct Case {
        const char* name;
        std::function<void(WaitFixture&)> typeAndWait;  // some keys, Ctrl-C, then the wait
    };
    const std::vector<Case> cases = {
        {"PressAnyKey",
         [](WaitFixture& f) {
             f.keys({key::CtrlC});
             PressAnyKey(f.state);
         }},
        {"WaitKey",
         [](WaitFixture& f) {
             f.keys({key::CtrlC});
             WaitKey(f.state);
         }},
        {"AskYesNo",
         [](WaitFixture& f) {
             f.keys({"x", key::CtrlC});
             AskYesNo(f.state);
         }},
        {"the form",
         [](WaitFixture& f) {
             f.state.form.FormFieldCount = 1;
             f.state.form.FormValueColumn = 18;
             f.state.form.FormLabel[1] = "Label 1";
             f.state.form.FormValue[1] = "AB";
             f.state.form.FormMasked[1] = false;
             f.keys({"x", key::CtrlC});
             EditForm(f.state);
         }},
        {"the text entry",
         [](WaitFixture& f) {
             std::string text;
             // Two characters out of a maximum of four leave the entry unfinished; a full one
             // would end by itself before Ctrl-C is read.
             f.keys({"12", key::CtrlC});
             EnterText(f.state, text, {.EntryMaxLength = 4, .EntryStopWhenFull = true}, "A",
                       LetterCase::Upper);
         }},
        {"the pick list",
         [](WaitFixture& f) {
             for (size_t k = 1; k <= 4; ++k) f.state.personnel.ListItems[k] = "Entry " + std::to_string(k);
             f.state.pick.ListSelection = 1;
             f.keys({"2", key::CtrlC});
             PickFromList(f.state, f.state.personnel.ListItems, 4, f.state.pick.ListSelection,
                          f.state.pick.ListAnswer,
                          {.EntryMaxLength = 4, .EntryStopWhenFull = true, .EntryNumericOnly = false});
         }},
        {"the date dialogue",
         [](WaitFixture& f) {
             ReadCalendarTables(f.state);
             // No key is queued yet, so the CONVERT call has to return without waiting.
             EnterDate(f.state, f.state.calendar.WorkDay, f.state.calendar.DateParts, "CONVERT",
                       f.state.calendar.WorkDateText);
             f.state.calendar.WorkDay = 5;
             f.keys({key::Up, key::CtrlC});
             EnterDate(f.state, f.state.calendar.WorkDay, f.state.calendar.DateParts, "Which date? ",
                       f.state.calendar.WorkDateText);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WaitFixture f;
        // Odd colours and some text come first, so that the cleared screen and the reset to 7 on 0
        // can be told from the starting state.
        f.screen.Color(4, 6);
        f.screen.Print("something");
        ProgramExit e = test::ExpectExit([&] { c.typeAndWait(f); });
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(e.message, "");
        EXPECT_TRUE(f.keyboard.queue.empty());
        for (int r = 1; r <= 25; ++r) EXPECT_EQ(f.row(r), "") << f.dump();
        EXPECT_EQ(f.fg(1, 1), 7);
        EXPECT_EQ(f.bg(1, 1), 0);
        EXPECT_EQ(f.screen.CurrentFg(), 7);
        EXPECT_EQ(f.screen.CurrentBg(), 0);
    }
}

TEST(Waits, APasswordIsTypedWithTheKeyboardPrivateAndATypedLineIsNot) {
    WaitFixture f;
    f.keys({"ab\r", "cd\r"});
    EXPECT_EQ(MaskedLineInput(f.state, 8), "AB");
    // One flag is logged per key read: a, b and Enter make three. The log keeps growing, so the
    // later check lists these again before the three of the typed line.
    EXPECT_EQ(f.keyboard.privateAtNext, std::vector<bool>(3, true));
    EXPECT_FALSE(f.keyboard.Private());
    EXPECT_EQ(LineInput(f.state), "cd");
    EXPECT_EQ(f.keyboard.privateAtNext, (std::vector<bool>{true, true, true, false, false, false}));

    WaitFixture g;  // ended by Ctrl-C half way
    g.keys({"a", key::CtrlC});
    test::ExpectExit([&] { MaskedLineInput(g.state, 8); });
    // The exit leaves the input half way, so the private flag has to be dropped on that path too.
    EXPECT_FALSE(g.keyboard.Private());
}

}  // namespace
}  // namespace nu
