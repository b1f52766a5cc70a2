#pragma once
// Key events from the bytes a terminal sends. The decoder is a pure function of the bytes it is fed
// and of the lock and shift state it is told, so every terminal's sequences can be checked from
// tables; the key sources (term_keyboard.h, console_keys.h) do the waiting and the asking.
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal/keyboard.h"

namespace nu {

enum class KeySource {
    Legacy,   // xterm/VT sequences; lock state not known
    Kitty,    // the kitty keyboard protocol: keypad apart, lock state with every key
    Console,  // the Linux console: lock state and shift keys from its ioctls
};

struct Decoded {
    // Replies to the start-up probe: the kitty flags (CSI ? flags u), the primary device attributes
    // (CSI ? ... c), the secondary ones (CSI > type ; version ; 0 c) and XTVERSION (DCS > | text ST).
    // NumLockKey: the console's Num Lock key, which the program must toggle itself.
    enum Kind { None, Key, KittyFlags, DeviceAttributes, SecondaryAttributes, TerminalVersion, NumLockKey };
    Kind kind = None;
    KeyEvent key;
    int flags = 0;     // KittyFlags: what the terminal reported; SecondaryAttributes: its type
    std::string text;  // TerminalVersion: the terminal's name and version as it gave them
};

class KeyDecoder {
  public:
    explicit KeyDecoder(KeySource source = KeySource::Legacy) : source_(source) {}

    void SetSource(KeySource source) { source_ = source; }
    KeySource Source() const { return source_; }
    // The lock state given to keys whose bytes do not carry it (legacy terminals, the console).
    void SetLocks(bool numLock, bool capsLock);
    // Shift keys held at the press, where the terminal can be asked (the console).
    void SetHeld(bool shift, bool ctrl, bool alt);

    void Feed(std::string_view bytes) { buf_.append(bytes); }
    // The next complete item; None while the buffer is empty or holds only the start of a sequence.
    Decoded Next();
    // True when bytes wait for the rest of their sequence.
    bool Pending() const { return !buf_.empty(); }
    size_t PendingBytes() const { return buf_.size(); }
    // The rest did not come in time: a lone Esc is the Esc key, a broken character is dropped.
    void Expire() { expired_ = true; }

    // The lock state the last kitty key event reported.
    LockState ReportedLocks() const { return reported_; }
    // The terminal is one that sends the lock bits with every kitty key event whenever a lock is
    // on, so a key without them means both locks are off from the first key on.
    void TrustLockBits() { locksReported_ = true; }

  private:
    struct Parsed {
        enum Status { Complete, Incomplete } status = Complete;
        size_t used = 0;
        Decoded item;
    };
    Parsed ParseOne(std::string_view b);
    Parsed ParseEscape(std::string_view b);
    Parsed ParseCsi(std::string_view b);
    Parsed ParseSs3(std::string_view b);
    Parsed ParseDcs(std::string_view b);
    Parsed ParseUtf8(std::string_view b);
    // A key of the sequence table with the modifier bits its sequence carried.
    Decoded TableKey(std::string_view sequence, int bits, bool reportsLocks);
    Decoded KittyKey(int code, int shifted, int bits, const std::u32string& text);
    Decoded KittyKeypadDigit(int code, int bits);
    static KeyEvent KittyKeypadOperator(int code);
    Decoded KittyKeypadNavigation(int code, int bits);
    static std::optional<KeyEvent> KittyCtrlKey(int code);
    static std::optional<KeyEvent> KittyAltKey(int code);
    static std::optional<KeyEvent> KittyTextKey(int code, int shifted, int bits, const std::u32string& text);
    Decoded KeypadKey(int index, int bits, bool digitsOn);
    void Finish(KeyEvent& key, int bits);
    Decoded Key(const KeyEvent& key) const;

    KeySource source_;
    std::string buf_;
    bool expired_ = false;
    bool numLock_ = true, capsLock_ = false;
    bool heldShift_ = false, heldCtrl_ = false, heldAlt_ = false;
    bool locksReported_ = false;  // a kitty event has carried a lock bit: their absence means off
    LockState reported_{};
};

}  // namespace nu
