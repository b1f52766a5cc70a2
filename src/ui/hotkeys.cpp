#include "ui/hotkeys.h"

namespace nu {

namespace {

constexpr uint8_t DedicatedPadState = 0xA0;  // extended key, Num Lock on
constexpr uint8_t NumericPadState = 0x00;

// The navigation keys, which also match on the shift and lock state of the press.
constexpr HotKeyDefinition HotKeyTable::*Navigation[] = {&HotKeyTable::Up,   &HotKeyTable::Down,
                                                         &HotKeyTable::Left, &HotKeyTable::Right,
                                                         &HotKeyTable::PgUp, &HotKeyTable::PgDn};
constexpr HotKeyDefinition HotKeyTable::*FunctionKeys[] = {&HotKeyTable::F2, &HotKeyTable::F7,
                                                           &HotKeyTable::F10};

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

void RunAction(ProgramState& s, HotKeyDefinition HotKeyTable::*key) {
    KeysRoom& k = s.keys;
    if (key == &HotKeyTable::F2) {
        k.HotKeyCode = HotKey::F2;
        ToggleArrowPad(s);
    } else if (key == &HotKeyTable::F7) {
        k.HotKeyCode = HotKey::F7;
    } else if (key == &HotKeyTable::F10) {
        k.FormComplete = true;
        k.HotKeyCode = HotKey::F10;
    } else if (key == &HotKeyTable::Up) {
        k.VerticalStep = -1;
        k.HotKeyCode = HotKey::Up;
    } else if (key == &HotKeyTable::Down) {
        k.VerticalStep = 1;
        k.HotKeyCode = HotKey::Down;
    } else if (key == &HotKeyTable::Left) {
        k.HorizontalStep = -1;
        k.HotKeyCode = HotKey::Left;
    } else if (key == &HotKeyTable::Right) {
        k.HorizontalStep = 1;
        k.HotKeyCode = HotKey::Right;
    } else if (key == &HotKeyTable::PgUp) {
        k.HotKeyCode = HotKey::PgUp;
    } else if (key == &HotKeyTable::PgDn) {
        k.HotKeyCode = HotKey::PgDn;
    }
}

}  // namespace

void ReadLockKeys(ProgramState& s) {
    LockState locks = s.keyboard.Locks();
    s.keys.EnhancedKeyboard = locks.enhanced;
    s.keys.NumLockOn = locks.numLock;
    s.keys.CapsLockOn = locks.capsLock;
}

void DefineHotKeys(ProgramState& s) {
    HotKeyTable& keys = s.keys.HotKeys;
    const uint8_t pad = s.keys.DedicatedArrowPad ? DedicatedPadState : NumericPadState;
    keys.Up = {true, scan::Up, pad};
    keys.Down = {true, scan::Down, pad};
    keys.Left = {true, scan::Left, pad};
    keys.Right = {true, scan::Right, pad};
    keys.PgUp = {true, scan::PgUp, pad};
    keys.PgDn = {true, scan::PgDn, pad};
    keys.F2 = {true, scan::F2, 0};
    keys.F7 = {true, scan::F7, 0};
    keys.F10 = {true, scan::F10, 0};
    s.keys.HotKeysEnabled = true;
}

void ToggleArrowPad(ProgramState& s) {
    if (!s.keys.EnhancedKeyboard) {
        s.keys.DedicatedArrowPad = false;
        return;
    }
    s.keys.DedicatedArrowPad = !s.keys.DedicatedArrowPad;
    DefineHotKeys(s);
}

void SwitchMenuHotKeysOn(ProgramState& s) {
    s.keys.HotKeys.F7.on = true;
    s.keys.HotKeys.F2.on = true;
    for (auto key : Navigation) (s.keys.HotKeys.*key).on = true;
}

void SwitchUpDownOn(ProgramState& s) {
    s.keys.HotKeys.Up.on = true;
    s.keys.HotKeys.Down.on = true;
}

bool ServeHotKey(ProgramState& s, const KeyEvent& key) {
    if (!s.keys.HotKeysEnabled) return false;
    // Function keys count whatever the shift and lock state.
    for (auto number : FunctionKeys) {
        const HotKeyDefinition& def = s.keys.HotKeys.*number;
        if (def.on && key.ascii == 0 && key.scan == def.scan) {
            RunAction(s, number);
            return true;
        }
    }
    // Scroll Lock and Insert play no part; everything else must match the definition exactly. Where
    // the terminal cannot tell the pads apart, its arrows act for whichever pad is chosen.
    constexpr uint8_t PadBits = 0xA0;
    const uint8_t mask = key.padKnown ? 0xFF : static_cast<uint8_t>(~PadBits);
    for (auto number : Navigation) {
        const HotKeyDefinition& def = s.keys.HotKeys.*number;
        if (def.on && key.ascii == 0 && key.scan == def.scan &&
            (PressState(key) & mask) == (def.padState & mask)) {
            RunAction(s, number);
            return true;
        }
    }
    return false;
}

}  // namespace nu
