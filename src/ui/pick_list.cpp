/*
 * Shows a numbered list in a paged window while the user types an answer above it. PickFromList
 * loops over EnterText. A hot key goes to Window, which moves the highlight or turns the page and
 * writes the entry number straight into the caller's selection, while a typed answer ends the
 * loop. HotKeyCode and VerticalStep carry the key press between the two, so each must be cleared
 * once it has been used.
 */
#include "ui/pick_list.h"

#include "colours.h"
#include "rounding.h"
#include "text.h"
#include "ui/text_entry.h"

namespace nu {

namespace {

constexpr int TopRow = 8;
constexpr int MaxRows = 15;
constexpr int WindowColumn = 2;
constexpr int WindowWidth = 38;
constexpr int TextColumn = 7;
constexpr int AnswerRow = 5;
constexpr int AnswerColumn = 30;
constexpr int SelectionRow = 6;

// A typed value as an entry number. A value with a fraction names no entry, so it comes back as
// -1, which every caller's range check refuses, rather than as a neighbouring entry.
int EntryNumber(double value) {
    if (value != FloorOf(value)) return -1;
    // Casting a double outside the range of int is undefined, so large negative values are
    // clamped. The upper side needs no clamp here because PickFromList has already turned away
    // values above itemCount.
    if (value < -1e9) return -1000000000;
    return static_cast<int>(value);
}

// The window's rows show entries firstEntry to firstEntry + rows - 1. Entries count from 1, so
// items[0] is not drawn. The references tie the window to the caller's variables, which must
// outlive it.
struct Window {
    ProgramState& s;
    std::array<std::string, 102>& items;
    int itemCount;
    int& selection;
    int rows = 0;
    int firstEntry = 1;
    int highlightRow = 0;
    int pageDirection = 0;

    void DrawRow(int i, bool highlighted) {
        const int row = TopRow + i;
        if (highlighted)
            s.screen.Color(colour::Cyan, colour::Red);
        else
            s.screen.Color(colour::Red, colour::Cyan);
        s.screen.Locate(row, WindowColumn);
        s.screen.Print(std::string(WindowWidth, ' '));
        const int entry = firstEntry + i;
        // The row has been blanked by now, so a row without an entry stays as an empty bar.
        if (entry < 1 || entry > itemCount) return;
        s.screen.Locate(row, WindowColumn);
        s.screen.Print(NumText(entry));
        // A long entry runs on past the window; confined to the window and the row below it, it
        // can never scroll the rest of the screen.
        s.screen.SetBand(TopRow, TopRow + rows);
        s.screen.Locate(row, TextColumn);
        s.screen.Print(items[entry]);
        s.screen.ResetBand();
    }

    void DrawPage() {
        highlightRow = 0;
        // Clearing the step first keeps the MoveHighlight call below from leaving the page again,
        // which would make the two call each other without end.
        s.keys.VerticalStep = 0;
        firstEntry += pageDirection * rows;
        pageDirection = 0;
        // The last page always shows the last entries in full.
        if (firstEntry + rows > itemCount) firstEntry = itemCount - rows + 1;
        if (firstEntry < 1) firstEntry = 1;
        for (int i = 0; i < rows; ++i) DrawRow(i, false);
        MoveHighlight();
        s.screen.Color(colour::White, colour::Black);
    }

    void MoveHighlight() {
        DrawRow(highlightRow, false);
        highlightRow += s.keys.VerticalStep;
        // Stepping off either edge turns the page, and the highlight lands on the new page's top
        // row in both directions.
        if (highlightRow < 0) {
            pageDirection = -1;
            DrawPage();
            highlightRow = 0;
        }
        if (highlightRow >= rows) {
            pageDirection = 1;
            DrawPage();
            highlightRow = 0;
        }
        DrawRow(highlightRow, true);
        selection = firstEntry + highlightRow;
    }

    void HandleHotKey() {
        if (s.keys.HotKeyCode == HotKey::PgUp) {
            pageDirection = -1;
            s.keys.HotKeyCode = HotKey::None;
            DrawPage();
        } else if (s.keys.HotKeyCode == HotKey::PgDn) {
            pageDirection = 1;
            s.keys.HotKeyCode = HotKey::None;
            DrawPage();
        } else if (s.keys.HotKeyCode == HotKey::F10) {
            // leaves through the main loop
        } else if (s.keys.VerticalStep != 0) {
            s.keys.HotKeyCode = HotKey::None;
            MoveHighlight();
            s.keys.VerticalStep = 0;
            s.screen.Color(colour::White, colour::Black);
        }
    }
};

}  // namespace

// Three entries give row 11 and forty give row 23, one below the last entry row, which leaves room
// for a long entry to run on.
int PickListLastRow(int itemCount) {
    return itemCount < MaxRows ? itemCount + TopRow : TopRow + MaxRows;
}

void PickFromList(ProgramState& s, std::array<std::string, 102>& items, int itemCount, int& selection,
                  std::string& answer, const TextEntrySettings& answerField) {
    // The array has 102 slots and entries start at 1, so 101 is the highest usable count.
    // Selection 0 tells the caller that nothing was picked.
    if (itemCount < 1 || itemCount > 101) {
        selection = 0;
        return;
    }
    Window w{s, items, itemCount, selection};
    const int lastRow = PickListLastRow(itemCount);
    // At most itemCount rows, so the highlight cannot reach a row without an entry.
    w.rows = lastRow - TopRow;
    w.firstEntry = selection;
    w.HandleHotKey();
    w.DrawPage();

    for (;;) {
        std::string typed;
        s.screen.Color(colour::White, colour::Black);
        s.screen.Locate(AnswerRow, AnswerColumn);
        s.screen.Print("    ");
        s.screen.Locate(AnswerRow, AnswerColumn + 1);
        if (s.keys.HotKeyCode == HotKey::F10) return;

        EnterText(s, typed, answerField, "A", LetterCase::Upper);
        answer = typed;
        s.screen.Color(colour::White, colour::Black);

        // The code stays set for the caller to see, and selection keeps the highlighted entry.
        if (s.keys.HotKeyCode == HotKey::F10 || s.keys.HotKeyCode == HotKey::F7) return;
        if (s.keys.HotKeyCode != HotKey::None) {
            w.HandleHotKey();
            // Whatever was typed before the hot key is dropped, as the next round starts with an
            // empty string. The number shown here follows the highlight.
            s.screen.Locate(SelectionRow, AnswerColumn);
            // Wide enough to wipe a longer number shown before.
            s.screen.Print(PadTo(NumStr(selection), 5));
            s.keys.HotKeyCode = HotKey::None;
            continue;
        }
        if (answer == "A") {
            s.pick.PickListAbort = PickAbort::AnswerA;
            selection = 0;
            return;
        }
        if (answer == "\x1b") {
            s.pick.PickListAbort = PickAbort::Esc;
            selection = 0;
            return;
        }
        const double value = NumberValue(answer);
        if (value > itemCount) {
            selection = 0;
            return;
        }
        // An answer worth 0 keeps the highlighted entry. 7 picks entry 7, and 2.5 comes back as
        // -1.
        if (value != 0) selection = EntryNumber(value);
        return;
    }
}

}  // namespace nu
