#include "ui/hotkeys.h"

namespace nu {

namespace {

constexpr uint8_t DedicatedPadState = 0xA0;  // extended key, Num Lock on
constexpr uint8_t NumericPadState = 0x00;

struct NavigationKey {
    int number;
    uint8_t scan;
};
constexpr NavigationKey Navigation[] = {{15, scan::Up},    {16, scan::Down}, {17, scan::Left},
                                        {18, scan::Right}, {19, scan::PgUp}, {20, scan::PgDn}};

// The keyboard state byte of a press, in the form the navigation keys are defined with.
uint8_t PressState(const KeyEvent& key) {
    uint8_t state = 0;
    if (key.extended) state |= 0x80;
    if (key.capsLock) state |= 0x40;
    if (key.numLock) state |= 0x20;
    if (key.alt) state |= 0x08;
    if (key.ctrl) state |= 0x04;
    if (key.shift) state |= 0x03;
    return state;
}

void RunAction(ProgramState& s, int number) {
    switch (number) {
        case 2:
            s.keys.HotKeyCode = HotKey::F2;
            ToggleArrowPad(s);
            break;
        case 7:
            s.keys.HotKeyCode = HotKey::F7;
            break;
        case 10:
            s.keys.FormComplete = "Y";
            s.keys.HotKeyCode = HotKey::F10;
            break;
        case 15:
            s.keys.VerticalStep = -1;
            s.keys.HotKeyCode = HotKey::Up;
            break;
        case 16:
            s.keys.VerticalStep = 1;
            s.keys.HotKeyCode = HotKey::Down;
            break;
        case 17:
            s.keys.HorizontalStep = -1;
            s.keys.HotKeyCode = HotKey::Left;
            break;
        case 18:
            s.keys.HorizontalStep = 1;
            s.keys.HotKeyCode = HotKey::Right;
            break;
        case 19:
            s.keys.HotKeyCode = HotKey::PgUp;
            break;
        case 20:
            s.keys.HotKeyCode = HotKey::PgDn;
            break;
        default:
            break;
    }
}

}  // namespace

void ReadLockKeys(ProgramState& s) {
    LockState locks = s.keyboard.Locks();
    s.keys.EnhancedKeyboard = locks.enhanced ? "Y" : "N";
    s.keys.NumLockOn = locks.numLock ? "Y" : "N";
    s.keys.CapsLockOn = locks.capsLock ? "Y" : "N";
}

void DefineHotKeys(ProgramState& s) {
    for (auto& key : s.keys.HotKeys) key.on = false;
    uint8_t pad = s.keys.DedicatedArrowPad == "Y" ? DedicatedPadState : NumericPadState;
    for (const auto& nav : Navigation) s.keys.HotKeys[nav.number] = HotKeyDefinition{false, nav.scan, pad};
    s.keys.HotKeys[2].scan = scan::F2;
    s.keys.HotKeys[7].scan = scan::F7;
    s.keys.HotKeys[10].scan = scan::F10;
    for (int number : {2, 7, 10, 15, 16, 17, 18, 19, 20}) s.keys.HotKeys[number].on = true;
    s.keys.HotKeysEnabled = true;
}

void ToggleArrowPad(ProgramState& s) {
    if (s.keys.EnhancedKeyboard == "N") {
        s.keys.DedicatedArrowPad = "N";
        return;
    }
    if (s.keys.DedicatedArrowPad == "Y") {
        s.keys.DedicatedArrowPad = "N";
        DefineHotKeys(s);
    } else if (s.keys.DedicatedArrowPad == "N") {
        s.keys.DedicatedArrowPad = "Y";
        DefineHotKeys(s);
    }
}

void SwitchMenuHotKeysOn(ProgramState& s) {
    for (int number : {7, 2, 15, 16, 17, 18, 19, 20}) s.keys.HotKeys[number].on = true;
}

void SwitchUpDownOn(ProgramState& s) {
    s.keys.HotKeys[15].on = true;
    s.keys.HotKeys[16].on = true;
}

bool ServeHotKey(ProgramState& s, const KeyEvent& key) {
    if (!s.keys.HotKeysEnabled) return false;
    // Function keys count whatever the shift and lock state.
    for (int number : {2, 7, 10}) {
        if (s.keys.HotKeys[number].on && key.ascii == 0 && key.scan == s.keys.HotKeys[number].scan) {
            RunAction(s, number);
            return true;
        }
    }
    // Scroll Lock and Insert play no part; everything else must match the definition exactly. Where
    // the terminal cannot tell the pads apart, its arrows act for whichever pad is chosen.
    constexpr uint8_t PadBits = 0xA0;
    for (const auto& nav : Navigation) {
        const auto& def = s.keys.HotKeys[nav.number];
        const uint8_t mask = key.padKnown ? 0xFF : static_cast<uint8_t>(~PadBits);
        if (def.on && key.ascii == 0 && key.scan == def.scan &&
            (PressState(key) & mask) == (def.padState & mask)) {
            RunAction(s, nav.number);
            return true;
        }
    }
    return false;
}

}  // namespace nu
