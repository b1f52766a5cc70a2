/*
 * Turns characters and key numbers into the key events of a US PC keyboard. The look-ups pair
 * strings by position, so both strings of a pair must keep the same length and order. The event
 * builders set just the fields their key needs and leave the rest at the defaults of KeyEvent.
 */
#include "platform/terminal/pc_keys.h"

#include <cstring>

namespace nu::pc {

uint8_t ScanOf(int ch) {
    static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    // Scan codes run on along each row from the one given here: 'd' is at index 2 of the third
    // row, so 0x1E + 2 = 0x20.
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    static const char shifted[] = "!@#$%^&*()_+";
    static const char shiftedDigits[] = "1234567890-=";
    static const char otherShifted[] = "{}:\"~|<>?";
    static const char otherBase[] = "[];'`\\,./";
    if (ch >= 'A' && ch <= 'Z') ch += 32;
    // strchr also finds the terminating NUL, so the test of ch keeps 0 from matching.
    if (const char* p = std::strchr(shifted, ch); p && ch) ch = shiftedDigits[p - shifted];
    if (const char* p = std::strchr(otherShifted, ch); p && ch) ch = otherBase[p - otherShifted];
    if (ch == ' ') return 0x39;
    for (int r = 0; r < 4; ++r)
        if (const char* p = std::strchr(rows[r], ch); p && ch)
            return static_cast<uint8_t>(first[r] + (p - rows[r]));
    return 0;
}

char ShiftedAscii(int ch) {
    static const char base[] = "1234567890-=[];'`\\,./";
    static const char shifted[] = "!@#$%^&*()_+{}:\"~|<>?";
    if (ch >= 'a' && ch <= 'z') return static_cast<char>(ch - 32);
    if (const char* p = std::strchr(base, ch); p && ch) return shifted[p - base];
    return static_cast<char>(ch);
}

bool IsShiftedChar(int ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch != 0 && std::strchr("!@#$%^&*()_+{}:\"~|<>?", ch) != nullptr);
}

KeyEvent Ascii(int ch, uint8_t scanCode) {
    KeyEvent k;
    k.ascii = static_cast<uint8_t>(ch);
    k.scan = scanCode;
    return k;
}

KeyEvent Printable(int ch) {
    KeyEvent k = Ascii(ch, ScanOf(ch));
    k.shift = IsShiftedChar(ch);
    return k;
}

KeyEvent NoChar(uint8_t scanCode, bool extended) {
    KeyEvent k;
    k.scan = scanCode;
    k.extended = extended;
    return k;
}

KeyEvent CtrlLetter(int code) {
    // Code 3 gives 'c', whose scan code is 0x2E.
    KeyEvent k = Ascii(code, ScanOf('a' + code - 1));
    k.ctrl = true;
    return k;
}

KeyEvent Function(int n) {
    // A table, since F11 and F12 do not follow on from F10.
    static const uint8_t codes[] = {scan::F1, scan::F2, scan::F3, scan::F4,  scan::F5,  scan::F6,
                                    scan::F7, scan::F8, scan::F9, scan::F10, scan::F11, scan::F12};
    return NoChar(codes[n - 1], false);
}

}  // namespace nu::pc
