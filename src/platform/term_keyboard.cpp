/*
 * Turns the bytes a terminal sends into PC key events with a character, a scan code and the shift
 * and lock state. Start settles whether the input is the Linux console, a kitty-protocol terminal
 * or a plain one, and that source decides where modifiers and locks come from. Next then flushes
 * the screen, takes keys kept from the probe, and otherwise has the decoder cut one sequence at a
 * time off its buffer, reading more input when nothing is complete. An unfinished sequence waits
 * in the buffer until more bytes come or a timeout expires it, which is how a lone Esc is
 * recognised.
 */
#include "platform/term_keyboard.h"

#include <linux/kd.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal.h"
#include "program_exit.h"

namespace nu {

namespace {

// Scan codes of the US layout, for the keys that carry a character.
uint8_t ScanOf(int ch) {
    // Scan codes run upward along each row, so a key's code is the row's first code plus its
    // position: 'e' is at index 2 of the second row, 0x10 + 2 = 0x12. Shifted characters are first
    // brought back to the key they sit on. The result is 0 when no key carries the character.
    static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    static const uint8_t first[] = {0x02, 0x10, 0x1E, 0x2B};
    static const char shifted[] = "!@#$%^&*()_+";
    static const char shiftedDigits[] = "1234567890-=";
    static const char otherShifted[] = "{}:\"~|<>?";
    static const char otherBase[] = "[];'`\\,./";
    if (ch >= 'A' && ch <= 'Z') ch += 32;
    // strchr also finds the terminating NUL, so without the test of ch here and in the row search
    // a 0 would get 0x0E, the code after the first row.
    if (const char* p = std::strchr(shifted, ch); p && ch) ch = shiftedDigits[p - shifted];
    if (const char* p = std::strchr(otherShifted, ch); p && ch) ch = otherBase[p - otherShifted];
    if (ch == ' ') return 0x39;
    for (int r = 0; r < 4; ++r)
        if (const char* p = std::strchr(rows[r], ch); p && ch)
            return static_cast<uint8_t>(first[r] + (p - rows[r]));
    return 0;
}

// The reverse of the folding in ScanOf, for terminals that name only the unshifted key. The two
// strings run in step: '7' is at index 6 and gives '&'. A character in neither string comes back
// unchanged.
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

// For keys that type nothing. The extended flag separates the arrow pad from the numeric pad,
// which share scan codes: Home passes true from the first and false from the second.
KeyEvent NoChar(uint8_t scanCode, bool extended) {
    KeyEvent k;
    k.scan = scanCode;
    k.extended = extended;
    return k;
}

const KeyEvent EnterKey = Ascii(13, scan::Enter);
const KeyEvent EscKey = Ascii(27, scan::Esc);
const KeyEvent TabKey = Ascii(9, scan::Tab);
const KeyEvent BackspaceKey = Ascii(8, scan::Backspace);

// Takes 1 to 26 and keeps that control code as the character, with the letter's scan code: 3 gives
// 'a' + 3 - 1 = 'c', so Ctrl-C arrives with ascii 3, the value TermKeyboard::Next tests for.
KeyEvent CtrlLetter(int code) {
    KeyEvent k = Ascii(code, ScanOf('a' + code - 1));
    k.ctrl = true;
    return k;
}

// The number must be 1 to 12, because it indexes the table unchecked; callers convert terminal
// numbers into that range first.
KeyEvent Function(int n) {
    static const uint8_t codes[] = {scan::F1, scan::F2, scan::F3, scan::F4,  scan::F5,  scan::F6,
                                    scan::F7, scan::F8, scan::F9, scan::F10, scan::F11, scan::F12};
    return NoChar(codes[n - 1], false);
}

// The keys that CSI and SS3 sequences name by the same final letter.
bool IsFinalLetterKey(char fin) {
    return fin != '\0' && std::string_view("ABCDHFEPQRS").find(fin) != std::string_view::npos;
}

// Call this only for letters IsFinalLetterKey accepts: the default arm counts from 'P', and a
// letter outside P to S would index outside the table in Function.
KeyEvent FinalLetterKey(char fin) {
    switch (fin) {
        case 'A':
            return NoChar(scan::Up, true);
        case 'B':
            return NoChar(scan::Down, true);
        case 'C':
            return NoChar(scan::Right, true);
        case 'D':
            return NoChar(scan::Left, true);
        case 'H':
            return NoChar(scan::Home, true);
        case 'F':
            return NoChar(scan::End, true);
        case 'E':
            return NoChar(scan::Center, false);
        default:
            return Function(fin - 'P' + 1);  // P-S: F1-F4
    }
}

// Keys of the numeric pad in the order 0-9, then the decimal point: their digit and scan code.
constexpr uint8_t PadScan[11] = {scan::Insert, scan::End,  scan::Down, scan::PgDn, scan::Left,  scan::Center,
                                 scan::Right,  scan::Home, scan::Up,   scan::PgUp, scan::Delete};

// The number in field f, subfield sub of CSI parameters; dflt when absent.
int Param(const std::vector<std::vector<int>>& p, size_t f, size_t sub, int dflt) {
    if (f >= p.size() || sub >= p[f].size() || p[f][sub] < 0) return dflt;
    return p[f][sub];
}

// Fields end at ';' and subfields at ':', and -1 marks one left empty: "1;5:3" gives {{1},{5,3}}
// and ";2" gives {{-1},{2}}. Even an empty string yields one field with one entry, so back()
// always has something to refer to.
std::vector<std::vector<int>> SplitParams(std::string_view s) {
    std::vector<std::vector<int>> out(1, std::vector<int>(1, -1));
    for (char c : s) {
        if (c == ';') {
            out.emplace_back(1, -1);
        } else if (c == ':') {
            out.back().push_back(-1);
        } else if (c >= '0' && c <= '9') {
            int& v = out.back().back();
            if (v < 0) v = 0;
            // Digits stop counting once the value has nine of them, so the largest result is
            // 999999999 and an overlong number cannot overflow the int.
            if (v < 100000000) v = v * 10 + (c - '0');
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// KeyDecoder

void KeyDecoder::SetLocks(bool numLock, bool capsLock) {
    numLock_ = numLock;
    capsLock_ = capsLock;
}

// Finish adds these to a key for the Console source only; with other sources they have no effect
// on its modifiers.
void KeyDecoder::SetHeld(bool shift, bool ctrl, bool alt) {
    heldShift_ = shift;
    heldCtrl_ = ctrl;
    heldAlt_ = alt;
}

Decoded KeyDecoder::Key(const KeyEvent& key) const {
    Decoded d;
    d.kind = Decoded::Key;
    d.key = key;
    return d;
}

// Adds the modifiers (CSI modifier bits: 1 shift, 2 alt, 4 ctrl, 64 caps lock, 128 num lock) and
// the lock state to a key.
void KeyDecoder::Finish(KeyEvent& key, int bits) {
    // Modifiers are only ever added, so a shift worked out from the character, as Printable does
    // for 'A', survives bits of 0.
    key.shift = key.shift || (bits & 1);
    key.alt = key.alt || (bits & 2);
    key.ctrl = key.ctrl || (bits & 4);
    if (source_ == KeySource::Kitty) {
        // The flag is updated before it is used below. Bits of 64 alone show that the terminal
        // reports locks, so Num Lock comes out off for this very key; bits of 0 before any such
        // report leave it on.
        if (bits & (64 | 128)) locksReported_ = true;
        key.capsLock = (bits & 64) != 0;
        // Some terminals speak the protocol but never report the locks; until one is seen, Num
        // Lock counts as on, as with any terminal that cannot tell.
        key.numLock = (bits & 128) != 0 || !locksReported_;
    } else {
        key.numLock = numLock_;
        key.capsLock = capsLock_;
        if (source_ == KeySource::Console) {
            key.shift = key.shift || heldShift_;
            key.ctrl = key.ctrl || heldCtrl_;
            key.alt = key.alt || heldAlt_;
        }
    }
}

// A key of the numeric pad: index 0-9 for the digit keys, 10 for the decimal point. With digitsOn
// it types its character, otherwise it is the pad key (no character, not extended).
Decoded KeyDecoder::KeypadKey(int index, int bits, bool digitsOn) {
    KeyEvent k;
    if (digitsOn)
        k = Ascii(index < 10 ? '0' + index : '.', PadScan[index]);
    else
        k = NoChar(PadScan[index], false);
    Finish(k, bits);
    // Without Shift, the kind of pad key that arrived shows the Num Lock state and overrides what
    // Finish worked out. With Shift, KittyKey asks for digits whatever the lock, so the value from
    // Finish stands.
    if (source_ == KeySource::Kitty && !(bits & 1)) k.numLock = digitsOn;
    return Key(k);
}

// code names the unshifted key, shifted is its shifted form or 0, and text is what the key typed,
// if the terminal said so. Each path that yields a key also stores its lock state in reported_ for
// the Kitty source, since Locks answers from there.
Decoded KeyDecoder::KittyKey(int code, int shifted, int bits, const std::u32string& text) {
    const bool shift = bits & 1, alt = bits & 2, ctrl = bits & 4;
    KeyEvent k;
    switch (code) {
        case 27:
            k = EscKey;
            break;
        case 13:
            k = EnterKey;
            break;
        case 9:
            // Shift-Tab carries a scan code but no character, the same event ParseCsi makes for
            // the older Z sequence.
            k = shift ? NoChar(scan::Tab, false) : TabKey;
            break;
        case 127:
        case 8:
            k = BackspaceKey;
            break;
        default: {
            // The pad's digits and its decimal point, in the order of PadScan: 57404 - 57399 = 5
            // is the middle key. The pad ranges must be tested before the wider 57344 to 63743
            // range further down, which contains them and discards its keys.
            if (code >= 57399 && code <= 57409) {
                // A digit key means Num Lock is on when the terminal does not say otherwise.
                bool on = (bits & 128) != 0 || !locksReported_ || (bits & 1);
                if (bits & (64 | 128)) locksReported_ = true;
                Decoded d = KeypadKey(code - 57399, bits, on);
                reported_ = {true, d.key.numLock, d.key.capsLock};
                return d;
            }
            if (code >= 57410 && code <= 57416) {
                static const char chars[] = "/*-+\r=,";
                static const uint8_t scans[] = {0x35, 0x37, 0x4A, 0x4E, scan::Enter, 0x0D, 0x33};
                int i = code - 57410;
                k = Ascii(chars[i], scans[i]);
                k.extended = code == 57410 || code == 57414;  // the two that carry the 0xE0 prefix
                break;
            }
            if (code >= 57417 && code <= 57427) {
                static const uint8_t scans[] = {scan::Left,   scan::Right,  scan::Up,    scan::Down,
                                                scan::PgUp,   scan::PgDn,   scan::Home,  scan::End,
                                                scan::Insert, scan::Delete, scan::Center};
                k = NoChar(scans[code - 57417], false);
                Finish(k, bits);
                // The pad sends these navigation codes without Shift only while Num Lock is off.
                // This has to follow Finish, which sets the lock on as long as the terminal has
                // not reported any.
                if (!shift) k.numLock = false;
                if (bits & (64 | 128)) locksReported_ = true;
                reported_ = {true, k.numLock, k.capsLock};
                return Key(k);
            }
            if (code < 32 || (code >= 57344 && code <= 63743)) {
                // Lock and modifier keys on their own, media keys, F13 and up: not keys of this program.
                if (bits & (64 | 128)) locksReported_ = true;
                return {};
            }
            // Letters become 1 to 26, and the three keys after them lose 64: ']' is 93 - 64 = 29.
            // Other ASCII keys keep their character and get the Ctrl flag from Finish. Ctrl
            // together with Alt is left to the Alt branch.
            if (ctrl && !alt) {
                int base = code >= 'A' && code <= 'Z' ? code + 32 : code;
                if (base >= 'a' && base <= 'z') {
                    k = CtrlLetter(base - 'a' + 1);
                } else if (base == '[' || base == '\\' || base == ']') {
                    k = Ascii(base - 64, ScanOf(base));
                    k.ctrl = true;
                } else if (base < 128) {
                    k = Ascii(base, ScanOf(base));
                } else {
                    return {};
                }
                break;
            }
            if (alt) {
                // As the PC reports Alt with a key: no character, the key's scan code.
                uint8_t sc = code < 128 ? ScanOf(code) : 0;
                if (sc == 0) return {};
                k = NoChar(sc, false);
                break;
            }
            // The terminal's own text counts first, then its shifted code, and the US layout is
            // the last resort. With code 97, Shift and neither of those, ShiftedAscii gives 'A',
            // and Caps Lock on top turns it back to 'a'. Reported text already has Caps Lock in
            // it, so it is left alone.
            char32_t ch = static_cast<char32_t>(code);
            if (!text.empty()) {
                ch = text[0];
            } else if (shift && shifted > 0) {
                ch = static_cast<char32_t>(shifted);
            } else if (shift && code < 128) {
                ch = static_cast<char32_t>(ShiftedAscii(code));
            }
            if (text.empty() && (bits & 64) && ch < 128 && std::isalpha(static_cast<int>(ch)))
                ch ^= 0x20;  // Caps Lock turns the case round, as Shift does
            int byte = ch < 128 ? static_cast<int>(ch) : UnicodeToCp437(ch);
            // Below 32 covers control characters and also the negative answer for a letter the
            // character set lacks. Characters from 128 up get scan code 0, as the US rows have no
            // key for them.
            if (byte < 32 || byte == 127) return {};
            k = Ascii(byte, byte < 128 ? ScanOf(byte) : 0);
            break;
        }
    }
    Finish(k, bits);
    if (source_ == KeySource::Kitty) reported_ = {true, k.numLock, k.capsLock};
    return Key(k);
}

// Takes a buffer starting with Esc [ and expects an optional private mark, parameters,
// intermediate bytes and one final byte. used covers the whole sequence even when it means nothing
// here; the item then stays None, so the sequence disappears instead of being typed as text.
KeyDecoder::Parsed KeyDecoder::ParseCsi(std::string_view b) {
    Parsed r;
    if (b.size() < 3) return {Parsed::Incomplete, 0, {}};
    // This must precede the general parse: the second '[' is itself a valid final byte, so the
    // sequence would end there and its letter would be typed.
    if (b[2] == '[') {  // the Linux console's F1-F5
        if (b.size() < 4) return {Parsed::Incomplete, 0, {}};
        r.used = 4;
        if (b[3] >= 'A' && b[3] <= 'E') {
            KeyEvent k = Function(b[3] - 'A' + 1);
            Finish(k, 0);
            r.item = Key(k);
        }
        return r;
    }
    size_t i = 2;
    char priv = 0;
    if (b[i] == '<' || b[i] == '=' || b[i] == '>' || b[i] == '?') priv = b[i++];
    size_t paramStart = i;
    while (i < b.size() && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
    size_t paramEnd = i;
    while (i < b.size() && b[i] >= 0x20 && b[i] <= 0x2F) ++i;
    if (i >= b.size()) {
        if (i > 64) return {Parsed::Complete, i, {}};  // no terminal sends this: drop it
        return {Parsed::Incomplete, 0, {}};
    }
    char fin = b[i];
    // The byte that broke the sequence is not counted, so it can start the next one: Esc [ 1 Esc [
    // A loses three bytes and still gives Up.
    if (fin < 0x40 || fin > 0x7E) return {Parsed::Complete, i, {}};  // broken off: drop the start
    r.used = i + 1;
    auto p = SplitParams(b.substr(paramStart, paramEnd - paramStart));
    if (priv == '?') {
        if (fin == 'u') {
            r.item.kind = Decoded::KittyFlags;
            r.item.flags = Param(p, 0, 0, 0);
        } else if (fin == 'c') {
            r.item.kind = Decoded::DeviceAttributes;
        }
        return r;
    }
    if (priv != 0) return r;
    // The modifier parameter is one more than the bits: Esc [ 1 ; 5 A has 5 - 1 = 4, Ctrl with Up.
    // A missing parameter counts as 1, and the lower limit keeps an explicit 0 from becoming -1,
    // which would set every bit.
    int bits = std::max(Param(p, 1, 0, 1) - 1, 0);
    // The event type is the second subfield of the modifiers, as in 1;5:3. Presses and repeats go
    // on; a release must not, or one stroke would act twice.
    if (Param(p, 1, 1, 1) == 3) return r;  // a key release
    KeyEvent k;
    // Going through KittyKey gives this key the same Num Lock treatment as the pad's other
    // navigation keys.
    if (fin == 'E' && source_ == KeySource::Kitty) {  // the middle key of the numeric pad
        r.item = KittyKey(57427, 0, bits, {});
        return r;
    }
    switch (fin) {
        case 'Z':
            // The sequence usually has no modifier parameter, so Shift is set by hand.
            k = NoChar(scan::Tab, false);
            k.shift = true;
            break;
        case '~': {
            int n = Param(p, 0, 0, 0);
            switch (n) {
                case 1:
                case 7:
                    k = NoChar(scan::Home, true);
                    break;
                case 2:
                    k = NoChar(scan::Insert, true);
                    break;
                case 3:
                    k = NoChar(scan::Delete, true);
                    break;
                case 4:
                case 8:
                    k = NoChar(scan::End, true);
                    break;
                case 5:
                    k = NoChar(scan::PgUp, true);
                    break;
                case 6:
                    k = NoChar(scan::PgDn, true);
                    break;
                // The numbering skips 16, 22, 27 and 30, so each group needs its own offset: 15 -
                // 10 is F5, 17 - 11 is F6 and 31 - 24 is F7.
                case 11:
                case 12:
                case 13:
                case 14:
                case 15:
                    k = Function(n - 10);
                    break;
                case 17:
                case 18:
                case 19:
                case 20:
                case 21:
                    k = Function(n - 11);
                    break;
                case 23:
                case 24:
                    // The console sends Shift-F1 and Shift-F2 as F11 and F12.
                    if (source_ == KeySource::Console && heldShift_)
                        k = Function(n - 22);
                    else
                        k = Function(n - 12);
                    break;
                // Shift-F3 to Shift-F10 where the terminal numbers them on from F12 (rxvt, console).
                case 25:
                case 26:
                    k = Function(n - 22);
                    k.shift = true;
                    break;
                case 28:
                case 29:
                    k = Function(n - 23);
                    k.shift = true;
                    break;
                case 31:
                case 32:
                case 33:
                case 34:
                    k = Function(n - 24);
                    k.shift = true;
                    break;
                case 57427:
                    r.item = KittyKey(n, 0, bits, {});
                    return r;
                default:
                    return r;
            }
            break;
        }
        // Esc [ 97:65 ; 2 ; 65 u splits into {97,65}, {2} and {65}: key 'a', shifted form 'A',
        // bits 2 - 1 = 1 for Shift, and the text "A".
        case 'u': {
            std::u32string text;
            if (p.size() > 2)
                for (int cp : p[2])
                    if (cp > 0) text.push_back(static_cast<char32_t>(cp));
            r.item = KittyKey(Param(p, 0, 0, 0), Param(p, 0, 1, 0), bits, text);
            return r;
        }
        default:
            if (!IsFinalLetterKey(fin)) return r;
            k = FinalLetterKey(fin);
            break;
    }
    Finish(k, bits);
    if (source_ == KeySource::Kitty) reported_ = {true, k.numLock, k.capsLock};
    r.item = Key(k);
    return r;
}

KeyDecoder::Parsed KeyDecoder::ParseSs3(std::string_view b) {
    Parsed r;
    size_t i = 2;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') ++i;
    if (i >= b.size()) return {Parsed::Incomplete, 0, {}};
    char fin = b[i];
    r.used = i + 1;
    // Only the last digit before the letter counts: Esc O 5 P gives 5 - 1 = 4, Ctrl with F1.
    // Without a digit there are no modifiers.
    int bits = i > 2 ? std::max(b[i - 1] - '0' - 1, 0) : 0;
    bool console = source_ == KeySource::Console;
    KeyEvent k;
    // 'p' to 'y' are the digits 0 to 9 and 'n' is the decimal point. The lock decides between
    // digit and navigation key; on the console ReadConsoleState has just refreshed it before these
    // bytes were fed.
    if ((fin >= 'p' && fin <= 'y') || fin == 'n') {
        r.item = KeypadKey(fin == 'n' ? 10 : fin - 'p', bits, numLock_);
        return r;
    }
    // The console's application keypad uses P-S for operators; elsewhere they are F1-F4.
    if (console && (fin == 'l' || fin == 'S' || fin == 'R' || fin == 'Q')) {
        char c = fin == 'l' ? '+' : fin == 'S' ? '-' : fin == 'R' ? '*' : '/';
        k = Ascii(c, fin == 'l' ? 0x4E : fin == 'S' ? 0x4A : fin == 'R' ? 0x37 : 0x35);
        k.extended = c == '/';
    } else if (IsFinalLetterKey(fin)) {
        k = FinalLetterKey(fin);
    } else {
        switch (fin) {
            case 'M':
                k = EnterKey;
                k.extended = true;
                break;
            case 'j':
                k = Ascii('*', 0x37);
                break;
            case 'k':
                k = Ascii('+', 0x4E);
                break;
            case 'l':
                k = Ascii(',', 0x33);
                break;
            case 'm':
                k = Ascii('-', 0x4A);
                break;
            case 'o':
                k = Ascii('/', 0x35);
                k.extended = true;
                break;
            case 'X':
                k = Ascii('=', 0x0D);
                break;
            default:
                return r;
        }
    }
    Finish(k, bits);
    r.item = Key(k);
    return r;
}

KeyDecoder::Parsed KeyDecoder::ParseEscape(std::string_view b) {
    // A single Esc may be the key or the start of a sequence. It is left undecided here, and Next
    // settles it once the wait has expired.
    if (b.size() < 2) return {Parsed::Incomplete, 0, {}};
    unsigned char c = static_cast<unsigned char>(b[1]);
    if (c == '[') return ParseCsi(b);
    if (c == 'O') return ParseSs3(b);
    KeyEvent k;
    size_t used = 2;
    if (c >= 0x20 && c < 0x7F) {
        // Alt with a key, sent as Esc before the key: the PC gives no character then.
        uint8_t sc = ScanOf(c);
        if (sc == 0) {
            k = EscKey;
            used = 1;
        } else {
            k = NoChar(sc, false);
            k.alt = true;
        }
    } else if (c == 0x7F || c == 0x08) {
        k = NoChar(scan::Backspace, false);
        k.alt = true;
    } else if (c == 0x0D) {
        k = NoChar(scan::Enter, false);
        k.alt = true;
    } else {
        // Only the Esc is used up, so Esc Esc [ A gives the Esc key and then Up.
        k = EscKey;  // Esc, then whatever follows on its own
        used = 1;
    }
    Finish(k, 0);
    return {Parsed::Complete, used, Key(k)};
}

KeyDecoder::Parsed KeyDecoder::ParseUtf8(std::string_view b) {
    auto c = static_cast<unsigned char>(b[0]);
    size_t len = c >= 0xF0 && c < 0xF8 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (len == 0 || c >= 0xF8) return {Parsed::Complete, 1, {}};
    // The shift leaves just the payload bits of the lead byte: for two bytes 0x7F >> 2 = 0x1F, so
    // C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t ch = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if (i >= b.size()) return {Parsed::Incomplete, 0, {}};
        auto cc = static_cast<unsigned char>(b[i]);
        // Drops the bytes before the one that does not fit and leaves that one to be parsed on its
        // own, so a broken letter does not swallow the key after it.
        if ((cc & 0xC0) != 0x80) return {Parsed::Complete, i, {}};
        ch = (ch << 6) | (cc & 0x3F);
    }
    int byte = UnicodeToCp437(ch);
    if (byte < 0) return {Parsed::Complete, len, {}};  // no such letter in the character set
    KeyEvent k = Ascii(byte, 0);
    Finish(k, 0);
    return {Parsed::Complete, len, Key(k)};
}

KeyDecoder::Parsed KeyDecoder::ParseOne(std::string_view b) {
    auto c = static_cast<unsigned char>(b[0]);
    if (c == 0x1B) return ParseEscape(b);
    if (c >= 0x80) return ParseUtf8(b);
    if (c == 0x00) return {Parsed::Complete, 1, {}};  // Ctrl-Space: no key of the PC
    KeyEvent k;
    // Enter, Tab and Backspace share their codes with Ctrl-M, Ctrl-I and Ctrl-H. They are tested
    // before the Ctrl letters so that the named keys win.
    if (c == 0x0D) {
        k = EnterKey;
    } else if (c == 0x09) {
        k = TabKey;
    } else if (c == 0x08 || c == 0x7F) {
        k = BackspaceKey;
    } else if (c < 0x1B) {
        k = CtrlLetter(c);
    } else if (c < 0x20) {
        k = Ascii(c, ScanOf(c + 64));  // Ctrl with \ ] ^ _
        k.ctrl = true;
    } else {
        k = Printable(c);
    }
    Finish(k, 0);
    return {Parsed::Complete, 1, Key(k)};
}

// Works through the buffer until something yields an item, so discarded sequences do not show up
// as an empty answer. None therefore means that more input is needed.
Decoded KeyDecoder::Next() {
    while (!buf_.empty()) {
        Parsed r = ParseOne(buf_);
        if (r.status == Parsed::Incomplete) {
            if (!expired_) return {};
            expired_ = false;
            // On expiry only the first byte is given up. An Esc becomes the Esc key and the bytes
            // behind it are parsed again, so Esc [ and then silence gives Esc and '['. Any other
            // first byte, such as half a UTF-8 letter, is dropped.
            bool esc = buf_[0] == 0x1B;
            buf_.erase(0, 1);
            if (esc) {
                KeyEvent k = EscKey;
                Finish(k, 0);
                return Key(k);
            }
            continue;
        }
        buf_.erase(0, r.used);
        if (r.item.kind != Decoded::None) return r.item;
    }
    // An expiry that found nothing left to settle must not linger, or it would cut short the next
    // sequence that arrives in pieces.
    expired_ = false;
    return {};
}

// ---------------------------------------------------------------------------------------------
// TermKeyboard

namespace {

// The monotonic clock keeps the probe's deadline right even if the system time is changed
// meanwhile.
long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

}  // namespace

TermKeyboard::TermKeyboard(Terminal& terminal, const TextScreen& screen) : term_(terminal), screen_(screen) {}

void TermKeyboard::Start() {
    int type = 0;
    if (::ioctl(term_.InputFd(), KDGKBTYPE, &type) == 0) {
        // The Linux console: its application keypad tells the numeric pad from the arrow pad, and
        // its ioctls give the locks and the shift keys.
        console_ = true;
        enhanced_ = type == KB_101;
        decoder_.SetSource(KeySource::Console);
        term_.UseKeypadApplicationMode(true);
        term_.ClearOnLeave(true);
        return;
    }
    // Ask for the kitty protocol's flags, then for the device attributes that every terminal
    // answers: an answer to the second without one to the first means no kitty protocol.
    term_.Write("\x1b[?u\x1b[c");
    bool kitty = false, answered = false;
    // One deadline covers the whole probe, so input that trickles in cannot prolong it. If the
    // terminal stays silent, the decoder keeps the source it had.
    long deadline = NowMs() + ProbeTimeoutMs;
    while (!answered) {
        long left = deadline - NowMs();
        if (left <= 0 || !ReadInput(static_cast<int>(left))) break;
        // One read can hold both answers and typed keys, so the decoder is emptied each time. Keys
        // typed during the probe go to early_ in order and are handed out before later ones.
        for (Decoded d = decoder_.Next(); d.kind != Decoded::None; d = decoder_.Next()) {
            if (d.kind == Decoded::KittyFlags)
                kitty = true;
            else if (d.kind == Decoded::DeviceAttributes)
                answered = true;
            else
                early_.push_back(d.key);
        }
    }
    if (kitty) {
        decoder_.SetSource(KeySource::Kitty);
        term_.UseKittyFlags(KittyFlags);
    }
}

// Runs after the read and before Feed, because the decoder needs the state while it parses those
// bytes. If an ioctl fails, the earlier state stands.
void TermKeyboard::ReadConsoleState() {
    char leds = 0;
    if (::ioctl(term_.InputFd(), KDGKBLED, &leds) == 0)
        decoder_.SetLocks((leds & K_NUMLOCK) != 0, (leds & K_CAPSLOCK) != 0);
    // The same byte passes the subcode in and brings the shift state back.
    char arg[1] = {6};  // TIOCLINUX subcode 6: the shift state
    if (::ioctl(term_.InputFd(), TIOCLINUX, arg) == 0) {
        int st = static_cast<unsigned char>(arg[0]);
        // Bits of the kernel's shift state: 0 Shift, 2 Ctrl, 3 Alt.
        decoder_.SetHeld((st & 1) != 0, (st & 4) != 0, (st & 8) != 0);
    }
}

// Waits up to timeoutMs, or without limit for -1. False means only that the time ran out; a
// handled signal or an interrupted wait returns true without new bytes, so callers must ask the
// decoder again.
bool TermKeyboard::ReadInput(int timeoutMs) {
    pollfd fds[2] = {{term_.InputFd(), POLLIN, 0}, {term_.SignalFd(), POLLIN, 0}};
    nfds_t count = term_.SignalFd() >= 0 ? 2 : 1;
    int n = ::poll(fds, count, timeoutMs);
    if (n < 0) {
        if (errno == EINTR) return true;
        throw ProgramExit{1, std::string("cannot wait for the keyboard: ") + std::strerror(errno)};
    }
    if (n == 0) return false;
    if (count == 2 && (fds[1].revents & POLLIN)) term_.ServiceSignals();
    // A hangup or error also leads to the read, whose end-of-file or failure then ends the
    // program; ignoring it would make the wait return at once, over and over.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        char buf[256];
        ssize_t got = ::read(term_.InputFd(), buf, sizeof buf);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
        if (got <= 0) throw ProgramExit{1, "the terminal went away"};
        if (console_) ReadConsoleState();
        decoder_.Feed(std::string_view(buf, static_cast<size_t>(got)));
    }
    return true;
}

KeyEvent TermKeyboard::Next() {
    for (;;) {
        // Flushing on every round puts the current screen on the terminal before the wait, also
        // after a signal was serviced.
        term_.Flush(screen_);
        KeyEvent key;
        bool have = false;
        if (!early_.empty()) {
            key = early_.front();
            early_.pop_front();
            have = true;
        } else if (Decoded d = decoder_.Next(); d.kind == Decoded::Key) {
            key = d.key;
            have = true;
        } else if (d.kind != Decoded::None) {
            // An answer to the probe that arrives after its deadline is no key and is passed over.
            continue;
        }
        if (have) {
            // While the notice about the terminal's size is up, only Ctrl-C means anything.
            if (term_.TooSmall() && key.ascii != 3) continue;
            return key;
        }
        // Plain terminals and the console may send a bare Esc, so a pending start gets
        // EscTimeoutMs to complete. The kitty protocol sends the Esc key as a full sequence, so
        // the wait there has no limit and nothing expires.
        bool waitForRest = decoder_.Pending() && decoder_.Source() != KeySource::Kitty;
        if (!ReadInput(waitForRest ? EscTimeoutMs : -1)) decoder_.Expire();
    }
}

// The console is asked directly, so the answer is current even without a keystroke. With the kitty
// protocol it is the state that came with the last key, and other terminals get the defaults of
// LockState.
LockState TermKeyboard::Locks() {
    if (console_) {
        LockState s;
        s.enhanced = enhanced_;
        char leds = 0;
        if (::ioctl(term_.InputFd(), KDGKBLED, &leds) == 0) {
            s.numLock = (leds & K_NUMLOCK) != 0;
            s.capsLock = (leds & K_CAPSLOCK) != 0;
        }
        return s;
    }
    if (decoder_.Source() == KeySource::Kitty) return decoder_.ReportedLocks();
    return LockState{};
}

}  // namespace nu
