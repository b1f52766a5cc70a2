/*
 * Queries the Linux console by ioctl and turns the raw answers into lock, shift and keyboard-type
 * state. LinuxConsoleIo makes the kernel calls and leaves its output argument alone when one
 * fails; ConsoleKeys picks out the bits. Refresh pushes the state into the KeyDecoder, which
 * stamps it on the keys it decodes next, so it has to run before they are taken out.
 */
#include "platform/terminal/console_keys.h"

#include <linux/kd.h>
#include <linux/keyboard.h>
#include <linux/tiocl.h>
#include <sys/ioctl.h>

#include "platform/terminal/key_decoder.h"

namespace nu {

bool LinuxConsoleIo::KeyboardType(int& type) {
    char t = 0;
    if (::ioctl(fd_, KDGKBTYPE, &t) != 0) return false;
    type = static_cast<unsigned char>(t);
    return true;
}

bool LinuxConsoleIo::LockFlags(unsigned char& flags) {
    char f = 0;
    if (::ioctl(fd_, KDGKBLED, &f) != 0) return false;
    flags = static_cast<unsigned char>(f);
    return true;
}

bool LinuxConsoleIo::SetLockFlags(unsigned char flags) {
    return ::ioctl(fd_, KDSKBLED, static_cast<unsigned long>(flags)) == 0;
}

bool LinuxConsoleIo::ShiftState(unsigned char& state) {
    // The same byte goes in as the subcode and comes back as the shift state.
    char arg[1] = {TIOCL_GETSHIFTSTATE};
    if (::ioctl(fd_, TIOCLINUX, arg) != 0) return false;
    state = static_cast<unsigned char>(arg[0]);
    return true;
}

bool ConsoleKeys::Detect() {
    int type = 0;
    if (!io_.KeyboardType(type)) return false;
    enhanced_ = type == KB_101;
    return true;
}

bool ConsoleKeys::ReadLocks(Flags& out) {
    unsigned char flags = 0;
    if (!io_.LockFlags(flags)) return false;
    out.numLock = (flags & K_NUMLOCK) != 0;
    out.capsLock = (flags & K_CAPSLOCK) != 0;
    return true;
}

void ConsoleKeys::Refresh(KeyDecoder& decoder) {
    // Locks and held keys are asked for separately: if one query fails, the decoder keeps its
    // previous values for that half.
    if (Flags f; ReadLocks(f)) decoder.SetLocks(f.numLock, f.capsLock);
    if (unsigned char held = 0; io_.ShiftState(held)) {
        // KG_ constants are bit numbers, hence the shifts: Shift (0) and Ctrl (2) together read as
        // 5.
        decoder.SetHeld((held & (1 << KG_SHIFT)) != 0, (held & (1 << KG_CTRL)) != 0,
                        (held & (1 << KG_ALT)) != 0);
    }
}

void ConsoleKeys::ToggleNumLock() {
    // The flags come back with the reset defaults four bits up; they go back in the same place.
    if (unsigned char flags = 0; io_.LockFlags(flags)) io_.SetLockFlags(flags ^ K_NUMLOCK);
}

LockState ConsoleKeys::Locks() {
    LockState s;
    s.enhanced = enhanced_;
    if (Flags f; ReadLocks(f)) {
        s.numLock = f.numLock;
        s.capsLock = f.capsLock;
    }
    return s;
}

}  // namespace nu
