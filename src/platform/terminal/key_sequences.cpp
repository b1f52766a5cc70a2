#include "platform/terminal/key_sequences.h"

#include <iterator>
#include <span>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/pc_keys.h"

namespace nu {

namespace {

using R = SequenceRow;
constexpr uint8_t Ext = R::Extended, Shift = R::Shift;

// A sequence stands twice only where a row says on which terminal it means another key; the
// look-up takes the row of the narrowest condition that holds, so the order of rows means nothing.
constexpr SequenceRow Rows[] = {
    // In application keypad mode the console does not toggle Num Lock itself: it sends SS3 P for
    // the key, where the rest send F1 (the console's own F1 is CSI [ A).
    {"\x1bOP", 0, 0, R::NumLockKey, R::OnConsole},
    // The console's application keypad sends its operators as SS3 Q-S and l, where the rest send
    // F2-F4 and the keypad comma.
    {"\x1bOl", '+', pc::KeypadPlus, 0, R::OnConsole},
    {"\x1bOS", '-', pc::KeypadMinus, 0, R::OnConsole},
    {"\x1bOR", '*', pc::KeypadStar, 0, R::OnConsole},
    {"\x1bOQ", '/', pc::KeypadSlash, Ext, R::OnConsole},
    // The console sends Shift-F1 and Shift-F2 as F11 and F12; only its shift state tells them apart.
    {"\x1b[23~", 0, scan::F1, 0, R::OnConsoleWithShift},
    {"\x1b[24~", 0, scan::F2, 0, R::OnConsoleWithShift},

    // Cursor keys, in the normal and the application cursor mode.
    {"\x1b[A", 0, scan::Up, Ext},
    {"\x1b[B", 0, scan::Down, Ext},
    {"\x1b[C", 0, scan::Right, Ext},
    {"\x1b[D", 0, scan::Left, Ext},
    {"\x1b[H", 0, scan::Home, Ext},
    {"\x1b[F", 0, scan::End, Ext},
    {"\x1b[E", 0, scan::Center, 0},  // the keypad's middle key where Num Lock is off (xterm)
    {"\x1bOA", 0, scan::Up, Ext},
    {"\x1bOB", 0, scan::Down, Ext},
    {"\x1bOC", 0, scan::Right, Ext},
    {"\x1bOD", 0, scan::Left, Ext},
    {"\x1bOH", 0, scan::Home, Ext},
    {"\x1bOF", 0, scan::End, Ext},
    {"\x1bOE", 0, scan::Center, 0},
    {"\x1b[Z", 0, scan::Tab, Shift},

    // F1-F4: SS3 P-S from most, CSI P-S with modifiers from xterm.
    {"\x1bOP", 0, scan::F1},
    {"\x1bOQ", 0, scan::F2},
    {"\x1bOR", 0, scan::F3},
    {"\x1bOS", 0, scan::F4},
    {"\x1b[P", 0, scan::F1},
    {"\x1b[Q", 0, scan::F2},
    {"\x1b[R", 0, scan::F3},
    {"\x1b[S", 0, scan::F4},
    // The Linux console's F1-F5.
    {"\x1b[[A", 0, scan::F1},
    {"\x1b[[B", 0, scan::F2},
    {"\x1b[[C", 0, scan::F3},
    {"\x1b[[D", 0, scan::F4},
    {"\x1b[[E", 0, scan::F5},

    // The editing keys of the VT220.
    {"\x1b[1~", 0, scan::Home, Ext},
    {"\x1b[2~", 0, scan::Insert, Ext},
    {"\x1b[3~", 0, scan::Delete, Ext},
    {"\x1b[4~", 0, scan::End, Ext},
    {"\x1b[5~", 0, scan::PgUp, Ext},
    {"\x1b[6~", 0, scan::PgDn, Ext},
    {"\x1b[7~", 0, scan::Home, Ext},  // rxvt
    {"\x1b[8~", 0, scan::End, Ext},   // rxvt

    // Function keys of the VT220 numbering; 11-14 are F1-F4 of rxvt and of old xterms.
    {"\x1b[11~", 0, scan::F1},
    {"\x1b[12~", 0, scan::F2},
    {"\x1b[13~", 0, scan::F3},
    {"\x1b[14~", 0, scan::F4},
    {"\x1b[15~", 0, scan::F5},
    {"\x1b[17~", 0, scan::F6},
    {"\x1b[18~", 0, scan::F7},
    {"\x1b[19~", 0, scan::F8},
    {"\x1b[20~", 0, scan::F9},
    {"\x1b[21~", 0, scan::F10},
    {"\x1b[23~", 0, scan::F11},
    {"\x1b[24~", 0, scan::F12},
    // Shift-F3 to Shift-F10 where the terminal numbers them on from F12 (rxvt, the console).
    {"\x1b[25~", 0, scan::F3, Shift},
    {"\x1b[26~", 0, scan::F4, Shift},
    {"\x1b[28~", 0, scan::F5, Shift},
    {"\x1b[29~", 0, scan::F6, Shift},
    {"\x1b[31~", 0, scan::F7, Shift},
    {"\x1b[32~", 0, scan::F8, Shift},
    {"\x1b[33~", 0, scan::F9, Shift},
    {"\x1b[34~", 0, scan::F10, Shift},

    // The numeric keypad in application mode (DECKPAM): digits or pad keys by Num Lock.
    {"\x1bOp", 0, 0, 0, R::Always, 0},
    {"\x1bOq", 0, 0, 0, R::Always, 1},
    {"\x1bOr", 0, 0, 0, R::Always, 2},
    {"\x1bOs", 0, 0, 0, R::Always, 3},
    {"\x1bOt", 0, 0, 0, R::Always, 4},
    {"\x1bOu", 0, 0, 0, R::Always, 5},
    {"\x1bOv", 0, 0, 0, R::Always, 6},
    {"\x1bOw", 0, 0, 0, R::Always, 7},
    {"\x1bOx", 0, 0, 0, R::Always, 8},
    {"\x1bOy", 0, 0, 0, R::Always, 9},
    {"\x1bOn", 0, 0, 0, R::Always, pc::KeypadDecimal},
    {"\x1bOM", 13, scan::Enter, Ext},
    {"\x1bOj", '*', pc::KeypadStar},
    {"\x1bOk", '+', pc::KeypadPlus},
    {"\x1bOl", ',', pc::KeypadComma},  // VT220 keypads have a comma where the PC has plus
    {"\x1bOm", '-', pc::KeypadMinus},
    {"\x1bOo", '/', pc::KeypadSlash, Ext},
    {"\x1bOX", '=', pc::KeypadEquals},  // xterm's keypad equals (Macintosh keyboards)
};

}  // namespace

std::span<const SequenceRow> SequenceRows() {
    return Rows;
}

const SequenceRow* FindSequence(std::string_view sequence, bool console, bool shiftHeld) {
    const SequenceRow* best = nullptr;
    for (const SequenceRow& row : Rows) {
        if (row.sequence != sequence) continue;
        if (row.when == R::OnConsole && !console) continue;
        if (row.when == R::OnConsoleWithShift && !(console && shiftHeld)) continue;
        if (best == nullptr || row.when > best->when) best = &row;
    }
    return best;
}

}  // namespace nu
