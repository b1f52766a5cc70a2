/*
 * Hands single key events to ServeHotKey and checks whether each is trapped and what it leaves in
 * state.keys. DefineHotKeys has to run first, and the pad settings are put in place before it. A
 * trapped key records its code and sets the fields of its action, which stay until a later key
 * overwrites them. Arrow keys depend on pad, lock and modifier state, while function keys do not.
 */
#include "ui/hotkeys.h"

#include "fixture.h"
#include "ui/waits.h"

namespace nu {
namespace {

using test::Fixture;
namespace key = test::key;

struct Press {
    const char* what;
    bool pad;  // DedicatedArrowPad
    KeyEvent event;
    bool trapped;
};

// Replaces all five lock and modifier flags, so nothing the key constant carried in them survives.
// A flag left out of the call becomes false.
KeyEvent With(KeyEvent k, bool numLock, bool caps = false, bool shift = false, bool ctrl = false,
              bool alt = false) {
    k.numLock = numLock;
    k.capsLock = caps;
    k.shift = shift;
    k.ctrl = ctrl;
    k.alt = alt;
    return k;
}

// Marks the event as coming from a keyboard that cannot say which pad was used. The parameter is a
// copy, so the shared key constant keeps its own flag.
KeyEvent Unknown(KeyEvent k) {
    k.padKnown = false;
    return k;
}

// A dedicated arrow counts only with Num Lock on, and a numeric pad arrow only with it off, each
// under its own pad setting. Caps Lock, Shift, Ctrl or Alt keeps a dedicated arrow out.
TEST(HotKeys, NavigationKeysNeedTheExactStateOfTheirPad) {
    const Press cases[] = {
        {"dedicated arrow, Num Lock on", true, With(key::Up, true), true},
        {"dedicated arrow, Num Lock off", true, With(key::Up, false), false},
        {"dedicated arrow, Caps Lock on", true, With(key::Up, true, true), false},
        {"dedicated arrow with Shift", true, With(key::Up, true, false, true), false},
        {"dedicated arrow with Ctrl", true, With(key::Up, true, false, false, true), false},
        {"dedicated arrow with Alt", true, With(key::Up, true, false, false, false, true), false},
        {"numeric pad key on the dedicated pad setting", true, key::NumPad(scan::Up), false},
        {"numeric pad key, Num Lock off", false, key::NumPad(scan::Up), true},
        {"numeric pad key with Caps Lock", false, With(key::NumPad(scan::Up), false, true), false},
        {"dedicated arrow on the numeric pad setting", false, With(key::Up, false), false},
        {"dedicated arrow, Num Lock on, numeric pad setting", false, With(key::Up, true), false},
        // A terminal that tells neither the locks nor the pads: its arrows serve either choice,
        // but a modifier or Caps Lock still keeps them out.
        {"unknown pad, dedicated pad setting", true, Unknown(With(key::Up, true)), true},
        {"unknown pad, numeric pad setting", false, Unknown(With(key::Up, true)), true},
        {"unknown pad keypad key, dedicated pad setting", true, Unknown(key::NumPad(scan::Up)), true},
        {"unknown pad with Shift", false, Unknown(With(key::Up, true, false, true)), false},
        {"unknown pad with Caps Lock", false, Unknown(With(key::Up, true, true)), false},
    };
    for (const auto& c : cases) {
        // A new fixture for each case, because a VerticalStep of -1 left by one trapped Up would
        // hide whether the next case set it.
        Fixture f;
        f.state.keys.EnhancedKeyboard = true;
        f.state.keys.DedicatedArrowPad = c.pad;
        DefineHotKeys(f.state);
        EXPECT_EQ(ServeHotKey(f.state, c.event), c.trapped) << c.what;
        // Every case is an Up key, so trapping gives -1; a refused key must leave the step at 0 as
        // well as return false.
        EXPECT_EQ(f.state.keys.VerticalStep, c.trapped ? -1 : 0) << c.what;
    }
}

// F10 comes with Caps Lock and all three modifiers, F7 with Num Lock and Alt, and both are
// trapped. F1 is refused even though the keys are defined, so being a function key is not enough.
TEST(HotKeys, FunctionKeysCountWhateverTheShiftAndLockState) {
    Fixture f;
    f.state.keys.EnhancedKeyboard = true;
    f.state.keys.DedicatedArrowPad = true;
    DefineHotKeys(f.state);
    EXPECT_TRUE(ServeHotKey(f.state, With(key::F10, false, true, true, true, true)));
    EXPECT_TRUE(f.state.keys.FormComplete);
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::F10);
    EXPECT_TRUE(ServeHotKey(f.state, With(key::F7, true, false, false, false, true)));
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::F7);
    EXPECT_FALSE(ServeHotKey(f.state, key::F1));
}

TEST(HotKeys, ActionsSetTheirFieldsAndTheLastOneWins) {
    Fixture f;
    f.state.keys.EnhancedKeyboard = true;
    f.state.keys.DedicatedArrowPad = true;
    DefineHotKeys(f.state);
    const std::pair<KeyEvent, int> codes[] = {{key::Up, 11},    {key::Down, 14}, {key::Left, 12},
                                              {key::Right, 13}, {key::PgUp, 8},  {key::PgDn, 9}};
    for (const auto& [k, code] : codes) {
        ASSERT_TRUE(ServeHotKey(f.state, k));
        EXPECT_EQ(static_cast<int>(f.state.keys.HotKeyCode), code);  // the codes the screens know
    }
    // Right set this step, and the PgUp and PgDn served after it did not clear it.
    EXPECT_EQ(f.state.keys.HorizontalStep, 1);
    // Up, then Down before anyone looked: Down's values stay.
    ServeHotKey(f.state, key::Up);
    ServeHotKey(f.state, key::Down);
    EXPECT_EQ(f.state.keys.VerticalStep, 1);
    EXPECT_EQ(f.state.keys.HotKeyCode, HotKey::Down);
}

// After the first F2 the numeric pad's Down is trapped and the dedicated one refused; the second
// F2 turns this round again. No new DefineHotKeys call is needed between them.
TEST(HotKeys, F2SwitchesThePadOnlyOnAnEnhancedKeyboard) {
    Fixture f;
    f.state.keys.EnhancedKeyboard = true;
    f.state.keys.DedicatedArrowPad = true;
    DefineHotKeys(f.state);
    ServeHotKey(f.state, key::F2);
    EXPECT_FALSE(f.state.keys.DedicatedArrowPad);
    EXPECT_TRUE(ServeHotKey(f.state, key::NumPad(scan::Down)));
    EXPECT_FALSE(ServeHotKey(f.state, key::Down));
    ServeHotKey(f.state, key::F2);
    EXPECT_TRUE(f.state.keys.DedicatedArrowPad);
    EXPECT_TRUE(ServeHotKey(f.state, key::Down));

    // On a plain keyboard F2 is still recorded as the last hot key, but the pad setting stays
    // false.
    Fixture plain;
    plain.state.keys.EnhancedKeyboard = false;
    plain.state.keys.DedicatedArrowPad = false;
    DefineHotKeys(plain.state);
    ServeHotKey(plain.state, key::F2);
    EXPECT_FALSE(plain.state.keys.DedicatedArrowPad);
    EXPECT_EQ(plain.state.keys.HotKeyCode, HotKey::F2);
}

// Even F10, which ignores locks and modifiers, passes through untouched until DefineHotKeys has
// run.
TEST(HotKeys, NothingIsTrappedBeforeTheKeysAreDefined) {
    Fixture f;
    EXPECT_FALSE(ServeHotKey(f.state, key::F10));
    EXPECT_FALSE(f.state.keys.FormComplete);
}

}  // namespace
}  // namespace nu
