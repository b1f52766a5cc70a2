#pragma once
// The Linux console as a key source. Its bytes say nothing of the locks or the shift keys, but its
// ioctls do: the keyboard's lock flags, the shift state and the keyboard type. The ioctls go
// through ConsoleIo so the source can be checked without a console.
#include "platform/terminal/keyboard.h"

namespace nu {

class KeyDecoder;

class ConsoleIo {
  public:
    virtual ~ConsoleIo() = default;
    // KDGKBTYPE: succeeds only on a virtual console.
    virtual bool KeyboardType(int& type) = 0;
    // KDGKBLED / KDSKBLED: the lock flags (K_NUMLOCK, K_CAPSLOCK, K_SCROLLLOCK) and, four bits up,
    // the flags a reset gives back.
    virtual bool LockFlags(unsigned char& flags) = 0;
    virtual bool SetLockFlags(unsigned char flags) = 0;
    // TIOCLINUX TIOCL_GETSHIFTSTATE: the modifier keys held, one bit per KG_ number.
    virtual bool ShiftState(unsigned char& state) = 0;
};

// The ioctls on a file descriptor of the program's own terminal.
class LinuxConsoleIo : public ConsoleIo {
  public:
    explicit LinuxConsoleIo(int fd) : fd_(fd) {}
    bool KeyboardType(int& type) override;
    bool LockFlags(unsigned char& flags) override;
    bool SetLockFlags(unsigned char flags) override;
    bool ShiftState(unsigned char& state) override;

  private:
    int fd_;
};

class ConsoleKeys {
  public:
    explicit ConsoleKeys(ConsoleIo& io) : io_(io) {}

    // Whether the terminal is a Linux console; learns the keyboard type on the way.
    bool Detect();
    // Tells the decoder the locks and the shift keys of this moment, for the bytes just read.
    void Refresh(KeyDecoder& decoder);
    LockState Locks();
    // What the Num Lock key does on a PC: the console's lock flag changes, and with it the LED and
    // the keypad. Left as it is when the program ends, as the user last set it.
    void ToggleNumLock();

  private:
    struct Flags {
        bool numLock = true, capsLock = false;
    };
    // The one place the lock flags are read.
    bool ReadLocks(Flags& out);

    ConsoleIo& io_;
    bool enhanced_ = true;
};

}  // namespace nu
