#include "ui/waits.h"

#include "fixture.h"
#include "shell/hotkeys.h"

namespace nu {
namespace {

using test::Fixture;
namespace key = test::key;

struct WaitFixture : Fixture {
    WaitFixture() {
        state.EnhancedKeyboard = "Y";
        state.DedicatedArrowPad = "Y";
        DefineHotKeys(state);
    }
};

TEST(Waits, PressAnyKeyPromptsAtColumn13OfThisRowOrTheNext) {
    WaitFixture f;
    f.screen.Locate(5, 4);
    f.keys({"x"});
    PressAnyKey(f.state);
    EXPECT_EQ(f.text(5, 13, 14), " PRESS ANY KEY");
    EXPECT_EQ(f.state.LastKey, "X");

    f.screen.Locate(7, 40);
    f.keys({"q"});
    PressAnyKey(f.state);
    EXPECT_EQ(f.text(8, 13, 14), " PRESS ANY KEY");
    EXPECT_EQ(f.row(7), "");
}

TEST(Waits, WaitKeySkipsHotKeysAndKeepsExtendedKeys) {
    WaitFixture f;
    f.state.NumLockOn = "Y";
    KeyEvent arrowWithoutNumLock = key::Up;
    arrowWithoutNumLock.numLock = false;
    f.keys({key::F2, arrowWithoutNumLock});
    WaitKey(f.state);
    EXPECT_EQ(f.state.DedicatedArrowPad, "N");  // F2 ran during the wait
    EXPECT_EQ(f.state.LastKey, std::string({'\0', static_cast<char>(scan::Up)}));
}

TEST(Waits, AskYesNoTakesYNAndEnterOnly) {
    const std::pair<std::vector<test::KeyItem>, std::string> cases[] = {
        {{"y"}, "Y"},
        {{"n"}, "N"},
        {{key::Enter}, "\r"},
        {{"x", key::F1, key::Esc, "7", "Y"}, "Y"},
    };
    for (const auto& [keys, answer] : cases) {
        WaitFixture f;
        f.keys(keys);
        AskYesNo(f.state);
        EXPECT_EQ(f.state.YesNoAnswer, answer);
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

TEST(Waits, CtrlCAtAnyWaitEndsTheProgramWithAClearScreen) {
    for (auto wait : {&PressAnyKey, &WaitKey, &AskYesNo}) {
        WaitFixture f;
        f.screen.Print("something");
        f.keys({key::CtrlC});
        ProgramExit e = test::ExpectExit([&] { wait(f.state); });
        EXPECT_EQ(e.status, 0);
        EXPECT_EQ(f.row(1), "");
    }
}

TEST(Waits, APasswordIsTypedWithTheKeyboardPrivateAndATypedLineIsNot) {
    WaitFixture f;
    f.keys({"ab\r", "cd\r"});
    EXPECT_EQ(MaskedLineInput(f.state, 8), "AB");
    EXPECT_EQ(f.keyboard.privateAtNext, std::vector<bool>(3, true));
    EXPECT_FALSE(f.keyboard.Private());
    EXPECT_EQ(LineInput(f.state), "cd");
    EXPECT_EQ(f.keyboard.privateAtNext, (std::vector<bool>{true, true, true, false, false, false}));

    WaitFixture g;  // ended by Ctrl-C half way
    g.keys({"a", key::CtrlC});
    test::ExpectExit([&] { MaskedLineInput(g.state, 8); });
    EXPECT_FALSE(g.keyboard.Private());
}

TEST(Numbers, TextForms) {
    EXPECT_EQ(NumText(5), " 5 ");
    EXPECT_EQ(NumText(-5), "-5 ");
    EXPECT_EQ(NumStr(4), " 4");
    EXPECT_EQ(LeadingNumber("  12abc"), 12);
    EXPECT_EQ(LeadingNumber(" 4      "), 4);
    EXPECT_EQ(LeadingNumber("abc"), 0);
    EXPECT_EQ(LeadingNumber("-3"), -3);
    EXPECT_EQ(RoundHalfEven(12.5), 12);
    EXPECT_EQ(RoundHalfEven(13.5), 14);
}

}  // namespace
}  // namespace nu
