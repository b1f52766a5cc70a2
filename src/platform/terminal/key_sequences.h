#pragma once
// The escape sequences of legacy terminals (xterm, VTE, rxvt, tmux, screen, the Linux console) as a
// table of rows: the sequence, the PC key it stands for and the modifiers it implies. Modifiers
// sent as a parameter (CSI 1;5A, CSI 5;2~, SS3 2P) are taken off before the look-up.
#include <cstdint>
#include <span>
#include <string_view>

namespace nu {

struct SequenceRow {
    // Where a row applies, for the few sequences whose meaning depends on the terminal; a later
    // value is a narrower condition.
    enum When : uint8_t { Always, OnConsole, OnConsoleWithShift };
    // NumLockKey: the Num Lock key itself, which only the console sends as a sequence.
    enum Flags : uint8_t { None = 0, Extended = 1, Shift = 2, NumLockKey = 4 };

    // ESC [ or ESC O, then the number for the CSI n ~ forms, then the final byte.
    std::string_view sequence;
    uint8_t ascii;
    uint8_t scan;
    uint8_t flags = None;
    When when = Always;
    // 0-9, or 10 for the decimal point: a key of the numeric pad, which types its character or is
    // the pad key as Num Lock says; -1 for every other key.
    int8_t keypad = -1;
};

// The row for `sequence` whose condition holds and is the narrowest; nullptr for a sequence of no
// key of this program.
std::span<const SequenceRow> SequenceRows();
const SequenceRow* FindSequence(std::string_view sequence, bool console, bool shiftHeld);

}  // namespace nu
