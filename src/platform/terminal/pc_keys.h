#pragma once
// The PC keyboard as the key decoder builds its events: scan codes of the US layout and the key
// events of the keys every terminal family shares.
#include <cstdint>

#include "platform/terminal/keyboard.h"

namespace nu::pc {

// The scan code of the key that types `ch` on a US keyboard, Shift or not; 0 for none.
uint8_t ScanOf(int ch);
// What `ch` becomes with Shift held.
char ShiftedAscii(int ch);
// Whether typing `ch` needs Shift.
bool IsShiftedChar(int ch);

KeyEvent Ascii(int ch, uint8_t scanCode);
// A character as typed, with the Shift it needed.
KeyEvent Printable(int ch);
KeyEvent NoChar(uint8_t scanCode, bool extended);
KeyEvent CtrlLetter(int code);  // 1-26
KeyEvent Function(int n);       // F1-F12

inline const KeyEvent EnterKey = Ascii(13, scan::Enter);
inline const KeyEvent EscKey = Ascii(27, scan::Esc);
inline const KeyEvent TabKey = Ascii(9, scan::Tab);
inline const KeyEvent BackspaceKey = Ascii(8, scan::Backspace);

// Scan codes of the keypad's operator keys, which share no name with the rest of the keyboard.
inline constexpr uint8_t KeypadSlash = 0x35, KeypadStar = 0x37, KeypadMinus = 0x4A, KeypadPlus = 0x4E,
                         KeypadEquals = 0x0D, KeypadComma = 0x33;

// Keys of the numeric pad in the order 0-9, then the decimal point: the scan code each shares
// with the pad key printed on it.
inline constexpr int KeypadDecimal = 10;
inline constexpr uint8_t PadScan[11] = {scan::Insert, scan::End,    scan::Down,  scan::PgDn,
                                        scan::Left,   scan::Center, scan::Right, scan::Home,
                                        scan::Up,     scan::PgUp,   scan::Delete};

}  // namespace nu::pc
