#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/key_sequences.h"
#include "platform/terminal/kitty_keys.h"
#include "platform/terminal/pc_keys.h"

namespace nu {

using namespace pc;

namespace {

// The number in field f, subfield sub of CSI parameters; dflt when absent.
int Param(const std::vector<std::vector<int>>& p, size_t f, size_t sub, int dflt) {
    if (f >= p.size() || sub >= p[f].size() || p[f][sub] < 0) return dflt;
    return p[f][sub];
}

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
            if (v < 100000000) v = v * 10 + (c - '0');
        }
    }
    return out;
}

bool CarriesLockBit(int bits) {
    return (bits & kitty::Locks) != 0;
}

}  // namespace

void KeyDecoder::SetLocks(bool numLock, bool capsLock) {
    numLock_ = numLock;
    capsLock_ = capsLock;
}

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

// Adds the modifiers and the lock state to a key.
void KeyDecoder::Finish(KeyEvent& key, int bits) {
    key.shift = key.shift || (bits & kitty::Shift);
    key.alt = key.alt || (bits & kitty::Alt);
    key.ctrl = key.ctrl || (bits & kitty::Ctrl);
    if (source_ == KeySource::Kitty) {
        if (CarriesLockBit(bits)) locksReported_ = true;
        key.capsLock = (bits & kitty::CapsLock) != 0;
        // Some terminals speak the protocol but never report the locks; until one is seen, Num
        // Lock counts as on, as with any terminal that cannot tell.
        key.numLock = (bits & kitty::NumLock) != 0 || !locksReported_;
    } else {
        key.numLock = numLock_;
        key.capsLock = capsLock_;
        key.padKnown = source_ == KeySource::Console;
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
        k = Ascii(index < KeypadDecimal ? '0' + index : '.', PadScan[index]);
    else
        k = NoChar(PadScan[index], false);
    Finish(k, bits);
    if (source_ == KeySource::Kitty && !(bits & kitty::Shift)) k.numLock = digitsOn;
    return Key(k);
}

Decoded KeyDecoder::TableKey(std::string_view sequence, int bits, bool reportsLocks) {
    const SequenceRow* row = FindSequence(sequence, source_ == KeySource::Console, heldShift_);
    if (row == nullptr) return {};
    if (row->keypad >= 0) {
        // Only the console sends these with Num Lock on; any other terminal sends digits then and
        // these for the keypad's navigation keys (urxvt in the keypad mode GNU screen sets).
        if (source_ == KeySource::Console) return KeypadKey(row->keypad, bits, numLock_);
        Decoded d = KeypadKey(row->keypad, bits, false);
        d.key.numLock = false;
        return d;
    }
    if (row->flags & SequenceRow::NumLockKey) {
        Decoded d;
        d.kind = Decoded::NumLockKey;
        return d;
    }
    KeyEvent k = row->ascii != 0 ? Ascii(row->ascii, row->scan) : NoChar(row->scan, false);
    k.extended = (row->flags & SequenceRow::Extended) != 0;
    k.shift = (row->flags & SequenceRow::Shift) != 0;
    Finish(k, bits);
    if (reportsLocks && source_ == KeySource::Kitty) reported_ = {true, k.numLock, k.capsLock};
    return Key(k);
}

// The kitty protocol's key codes by class: the keypad's digits, operators and navigation keys,
// keys pressed with Ctrl or Alt, and the keys that type.
Decoded KeyDecoder::KittyKey(int code, int shifted, int bits, const std::u32string& text) {
    const bool shift = bits & kitty::Shift, alt = bits & kitty::Alt, ctrl = bits & kitty::Ctrl;
    std::optional<KeyEvent> k;
    if (code == kitty::Escape) {
        k = EscKey;
    } else if (code == kitty::Enter) {
        k = EnterKey;
    } else if (code == kitty::Tab) {
        k = shift ? NoChar(scan::Tab, false) : TabKey;
    } else if (code == kitty::Backspace || code == kitty::CtrlH) {
        k = BackspaceKey;
    } else if (code >= kitty::KeypadZero && code <= kitty::KeypadDecimal) {
        return KittyKeypadDigit(code, bits);
    } else if (code >= kitty::KeypadDivide && code <= kitty::KeypadSeparator) {
        k = KittyKeypadOperator(code);
    } else if (code >= kitty::KeypadLeft && code <= kitty::KeypadBegin) {
        return KittyKeypadNavigation(code, bits);
    } else if (code < 32 || (code >= kitty::FirstPrivate && code <= kitty::LastPrivate)) {
        // Lock and modifier keys on their own, media keys, F13 and up: not keys of this program.
        if (CarriesLockBit(bits)) locksReported_ = true;
        return {};
    } else if (ctrl && !alt) {
        k = KittyCtrlKey(code);
    } else if (alt) {
        k = KittyAltKey(code);
    } else {
        k = KittyTextKey(code, shifted, bits, text);
    }
    if (!k) return {};
    Finish(*k, bits);
    if (source_ == KeySource::Kitty) reported_ = {true, k->numLock, k->capsLock};
    return Key(*k);
}

Decoded KeyDecoder::KittyKeypadDigit(int code, int bits) {
    // A digit key means Num Lock is on when the terminal does not say otherwise.
    bool on = (bits & kitty::NumLock) != 0 || !locksReported_ || (bits & kitty::Shift);
    if (CarriesLockBit(bits)) locksReported_ = true;
    Decoded d = KeypadKey(code - kitty::KeypadZero, bits, on);
    reported_ = {true, d.key.numLock, d.key.capsLock};
    return d;
}

KeyEvent KeyDecoder::KittyKeypadOperator(int code) {
    struct Operator {
        char ch;
        uint8_t scan;
        bool extended;  // the PC sends these two with the 0xE0 prefix
    };
    static const Operator operators[] = {
        {'/', KeypadSlash, true},  {'*', KeypadStar, false},  {'-', KeypadMinus, false},
        {'+', KeypadPlus, false},  {'\r', scan::Enter, true}, {'=', KeypadEquals, false},
        {',', KeypadComma, false},
    };
    const Operator& op = operators[code - kitty::KeypadDivide];
    KeyEvent k = Ascii(op.ch, op.scan);
    k.extended = op.extended;
    return k;
}

Decoded KeyDecoder::KittyKeypadNavigation(int code, int bits) {
    static const uint8_t scans[] = {scan::Left,   scan::Right,  scan::Up,    scan::Down,
                                    scan::PgUp,   scan::PgDn,   scan::Home,  scan::End,
                                    scan::Insert, scan::Delete, scan::Center};
    KeyEvent k = NoChar(scans[code - kitty::KeypadLeft], false);
    Finish(k, bits);
    if (!(bits & kitty::Shift)) k.numLock = false;
    if (CarriesLockBit(bits)) locksReported_ = true;
    reported_ = {true, k.numLock, k.capsLock};
    return Key(k);
}

std::optional<KeyEvent> KeyDecoder::KittyCtrlKey(int code) {
    int base = code >= 'A' && code <= 'Z' ? code + 32 : code;
    if (base >= 'a' && base <= 'z') return CtrlLetter(base - 'a' + 1);
    if (base == '[' || base == '\\' || base == ']') {
        KeyEvent k = Ascii(base - 64, ScanOf(base));
        k.ctrl = true;
        return k;
    }
    if (base < 128) return Ascii(base, ScanOf(base));
    return std::nullopt;
}

std::optional<KeyEvent> KeyDecoder::KittyAltKey(int code) {
    // As the PC reports Alt with a key: no character, the key's scan code.
    uint8_t sc = code < 128 ? ScanOf(code) : 0;
    if (sc == 0) return std::nullopt;
    return NoChar(sc, false);
}

std::optional<KeyEvent> KeyDecoder::KittyTextKey(int code, int shifted, int bits,
                                                 const std::u32string& text) {
    const bool shift = bits & kitty::Shift;
    char32_t ch = static_cast<char32_t>(code);
    if (!text.empty()) {
        ch = text[0];
    } else if (shift && shifted > 0) {
        ch = static_cast<char32_t>(shifted);
    } else if (shift && code < 128) {
        ch = static_cast<char32_t>(ShiftedAscii(code));
    }
    if (text.empty() && (bits & kitty::CapsLock) && ch < 128 && std::isalpha(static_cast<int>(ch)))
        ch ^= 0x20;  // Caps Lock turns the case round, as Shift does
    int byte = ch < 128 ? static_cast<int>(ch) : UnicodeToCp437(ch);
    if (byte < 32 || byte == 127) return std::nullopt;
    return Ascii(byte, byte < 128 ? ScanOf(byte) : 0);
}

KeyDecoder::Parsed KeyDecoder::ParseCsi(std::string_view b) {
    Parsed r;
    if (b.size() < 3) return {Parsed::Incomplete, 0, {}};
    if (b[2] == '[') {  // the Linux console's F1-F5
        if (b.size() < 4) return {Parsed::Incomplete, 0, {}};
        r.used = 4;
        r.item = TableKey(b.substr(0, 4), 0, false);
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
    if (priv == '>' && fin == 'c') {
        r.item.kind = Decoded::SecondaryAttributes;
        r.item.flags = Param(p, 0, 0, 0);
        return r;
    }
    if (priv != 0) return r;
    int bits = std::max(Param(p, 1, 0, 1) - 1, 0);
    if (Param(p, 1, 1, 1) == kitty::ReleaseEvent) return r;
    if (fin == 'u') {
        std::u32string text;
        if (p.size() > 2)
            for (int cp : p[2])
                if (cp > 0) text.push_back(static_cast<char32_t>(cp));
        r.item = KittyKey(Param(p, 0, 0, 0), Param(p, 0, 1, 0), bits, text);
        return r;
    }
    const int number = Param(p, 0, 0, 0);
    // The keypad's middle key: kitty sends CSI E for it, and CSI 57427 ~ where the flags ask for it.
    if ((fin == 'E' && source_ == KeySource::Kitty) || (fin == '~' && number == kitty::KeypadBegin)) {
        r.item = KittyKey(kitty::KeypadBegin, 0, bits, {});
        return r;
    }
    std::string sequence = "\x1b[";
    if (fin == '~') sequence += std::to_string(number);
    sequence += fin;
    r.item = TableKey(sequence, bits, true);
    return r;
}

KeyDecoder::Parsed KeyDecoder::ParseSs3(std::string_view b) {
    Parsed r;
    size_t i = 2;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') ++i;
    if (i >= b.size()) return {Parsed::Incomplete, 0, {}};
    r.used = i + 1;
    // Old xterms put the modifier between SS3 and the final (SS3 2 P for Shift-F1).
    int bits = i > 2 ? std::max(b[i - 1] - '0' - 1, 0) : 0;
    r.item = TableKey(std::string{'\x1b', 'O', b[i]}, bits, false);
    return r;
}

KeyDecoder::Parsed KeyDecoder::ParseDcs(std::string_view b) {
    constexpr size_t MaxReply = 256;  // longer than any terminal's name and version
    if (b.size() < 3) return {Parsed::Incomplete, 0, {}};
    size_t end = b.find("\x1b\\", 3);
    if (end == std::string_view::npos) {
        if (b.size() > MaxReply) return {Parsed::Complete, b.size(), {}};
        return {Parsed::Incomplete, 0, {}};
    }
    Parsed r;
    r.used = end + 2;
    if (b.substr(2, 2) == ">|") {
        r.item.kind = Decoded::TerminalVersion;
        r.item.text = std::string(b.substr(4, end - 4));
    }
    return r;
}

KeyDecoder::Parsed KeyDecoder::ParseEscape(std::string_view b) {
    if (b.size() < 2) return {Parsed::Incomplete, 0, {}};
    unsigned char c = static_cast<unsigned char>(b[1]);
    if (c == '[') return ParseCsi(b);
    if (c == 'O') return ParseSs3(b);
    // A reply to XTVERSION starts as Alt-Shift-P would; only what follows tells them apart.
    if (c == 'P' && (b.size() > 2 ? b[2] == '>' : !expired_)) return ParseDcs(b);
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
    char32_t ch = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if (i >= b.size()) return {Parsed::Incomplete, 0, {}};
        auto cc = static_cast<unsigned char>(b[i]);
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

Decoded KeyDecoder::Next() {
    while (!buf_.empty()) {
        Parsed r = ParseOne(buf_);
        if (r.status == Parsed::Incomplete) {
            if (!expired_) return {};
            expired_ = false;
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
    expired_ = false;
    return {};
}

}  // namespace nu
