#pragma once
// Numbers of the kitty keyboard protocol: the key codes of the keys without a character of their own
// (in Unicode's private use area) and the bits of the modifier parameter, which the CSI 1;m forms
// of legacy terminals share.
namespace nu::kitty {

enum KeyCode : int {
    Escape = 27,
    Enter = 13,
    Tab = 9,
    Backspace = 127,
    CtrlH = 8,  // Backspace where the terminal is set to send BS
    FirstPrivate = 57344,
    KeypadZero = 57399,  // KP_0 to KP_9 follow in order
    KeypadNine = 57408,
    KeypadDecimal = 57409,
    KeypadDivide = 57410,
    KeypadMultiply = 57411,
    KeypadSubtract = 57412,
    KeypadAdd = 57413,
    KeypadEnter = 57414,
    KeypadEqual = 57415,
    KeypadSeparator = 57416,
    KeypadLeft = 57417,
    KeypadRight = 57418,
    KeypadUp = 57419,
    KeypadDown = 57420,
    KeypadPageUp = 57421,
    KeypadPageDown = 57422,
    KeypadHome = 57423,
    KeypadEnd = 57424,
    KeypadInsert = 57425,
    KeypadDelete = 57426,
    KeypadBegin = 57427,  // the middle key, 5, without Num Lock
    LastPrivate = 63743,
};

// The modifier parameter is 1 + these bits.
enum Modifier : int {
    Shift = 1,
    Alt = 2,
    Ctrl = 4,
    CapsLock = 64,
    NumLock = 128,
    Locks = CapsLock | NumLock
};

// Flags pushed with CSI > flags u.
enum Flag : int {
    Disambiguate = 1,
    ReportEvents = 2,
    AlternateKeys = 4,
    AllKeysAsEscapes = 8,
    AssociatedText = 16
};

// The event type in the second subfield of the modifiers.
inline constexpr int ReleaseEvent = 3;

}  // namespace nu::kitty
