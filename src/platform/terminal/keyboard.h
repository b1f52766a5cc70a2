#pragma once
// Key events as a PC keyboard reports them: the character code, the scan code, whether the key came
// from the extended set (the dedicated arrow pad), the shift keys and the lock state at the press.
#include <cstdint>
#include <string>

namespace nu {

struct KeyEvent {
    uint8_t ascii = 0;  // 0 for keys that give no character (arrows, function keys)
    uint8_t scan = 0;
    bool extended = false;
    bool shift = false, ctrl = false, alt = false;
    bool numLock = true, capsLock = false;
    // False where the terminal tells neither the lock state nor the keypad from the arrow pad:
    // `extended` and `numLock` are then a guess.
    bool padKnown = true;

    // The key as the waits see it: one character, or code 0 followed by the scan code.
    std::string Text() const {
        if (ascii != 0) return std::string(1, static_cast<char>(ascii));
        return std::string{'\0', static_cast<char>(scan)};
    }
};

// Scan codes of the keys the program gives a meaning to.
namespace scan {
inline constexpr uint8_t Esc = 0x01, Backspace = 0x0E, Tab = 0x0F, Enter = 0x1C;
inline constexpr uint8_t F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41,
                         F8 = 0x42, F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;
inline constexpr uint8_t Home = 0x47, Up = 0x48, PgUp = 0x49, Left = 0x4B, Center = 0x4C, Right = 0x4D,
                         End = 0x4F, Down = 0x50, PgDn = 0x51, Insert = 0x52, Delete = 0x53;
}  // namespace scan

struct LockState {
    bool enhanced = true;
    bool numLock = true;
    bool capsLock = false;
};

class Keyboard {
  public:
    virtual ~Keyboard() = default;
    // Blocks until the next key press (what the screen shows is sent to the terminal first).
    virtual KeyEvent Next() = 0;
    // The lock state from the best source there is; see docs/terminals.md.
    virtual LockState Locks() = 0;

    // While on, the keys pressed are kept nowhere but where the program needs them (a password
    // is being typed): no key log sees them.
    void SetPrivate(bool on) { private_ = on; }
    bool Private() const { return private_; }

  private:
    bool private_ = false;
};

// Keys private for as long as it lives, when `on`; what was before comes back at its end, however
// the scope is left.
class PrivateKeys {
  public:
    PrivateKeys(Keyboard& keyboard, bool on) : keyboard_(keyboard), was_(keyboard.Private()) {
        keyboard.SetPrivate(on || was_);
    }
    ~PrivateKeys() { keyboard_.SetPrivate(was_); }
    PrivateKeys(const PrivateKeys&) = delete;
    PrivateKeys& operator=(const PrivateKeys&) = delete;

  private:
    Keyboard& keyboard_;
    bool was_;
};

}  // namespace nu
