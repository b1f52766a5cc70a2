#include "ui/form.h"

#include <algorithm>

#include "colours.h"
#include "platform/cp437.h"
#include "ui/waits.h"

namespace nu {

namespace {

constexpr int FirstCharacterCode = 32;  // blank
constexpr int LastCharacterCode = 123;  // "{": "|" would look like the field's frame
constexpr int FirstHighCode = 128;      // the character set's letters beyond ASCII, é to ß

// A password keeps to the characters the suite's scrambling was made for; every other field takes
// the character set's letters beyond ASCII as well.
bool Takes(const ProgramState& s, int field, int code) {
    if (code >= FirstCharacterCode && code <= LastCharacterCode) return true;
    return code >= FirstHighCode && code <= 255 && !s.form.FormMasked[field];
}

bool IsMasked(const ProgramState& s, int field) {
    return s.form.FormMasked[field];
}

// What the screen may show of a value: masks in place of a password's characters.
std::string Shown(const ProgramState& s, int field, const std::string& text) {
    return IsMasked(s, field) ? std::string(text.size(), MaskCharacter) : text;
}

void DrawField(ProgramState& s, int field) {
    s.screen.Color(colour::White, colour::Black);
    s.screen.Locate(field, 1);
    s.screen.Print(s.form.FormLabel[field]);
    s.screen.Locate(field, s.form.FormValueColumn - 1);
    s.screen.Print("|" + Shown(s, field, s.form.FormValue[field]) + "|");
}

void DrawLabel(ProgramState& s, int field, bool highlighted) {
    if (highlighted)
        s.screen.Color(colour::Red, colour::Cyan);
    else
        s.screen.Color(colour::White, colour::Black);
    s.screen.Locate(field, 1);
    s.screen.Print(s.form.FormLabel[field]);
}

// Draws character `pos` of the field's value; a position beyond the value's end shows nothing.
void DrawCharacter(ProgramState& s, int field, int pos, bool highlighted) {
    const std::string& value = s.form.FormValue[field];
    if (pos < 1 || pos > static_cast<int>(value.size())) return;
    if (highlighted)
        s.screen.Color(colour::Red, colour::Cyan);
    else
        s.screen.Color(colour::White, colour::Black);
    s.screen.Locate(field, pos - 1 + s.form.FormValueColumn);
    s.screen.Print(Shown(s, field, value.substr(static_cast<size_t>(pos - 1), 1)));
}

int Length(const ProgramState& s, int field) {
    return static_cast<int>(s.form.FormValue[field].size());
}

}  // namespace

void EditForm(ProgramState& s) {
    s.keys.FormComplete = false;
    // One field per screen row, the last of them shared with the hint.
    const int n = std::min(s.form.FormFieldCount, 24);
    if (n < 1) return;
    // A field without width could never hold the cursor; it is edited as one blank.
    for (int i = 1; i <= n; ++i)
        if (s.form.FormValue[i].empty()) s.form.FormValue[i] = " ";

    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    s.screen.Locate(24, 42);
    s.screen.Color(colour::Red, colour::Brown);
    s.screen.Print("F10 = complete");
    for (int i = n; i >= 1; --i) DrawField(s, i);

    const bool wasPrivate = s.keyboard.Private();
    PrivateKeys privateKeys(s.keyboard, false);  // set below while a masked field has the cursor
    int field = n;
    int pos = 1;
    int startLength = Length(s, field);
    int labelShown = field;
    DrawLabel(s, field, true);
    DrawCharacter(s, field, pos, true);
    s.screen.Locate(field, pos - 1 + s.form.FormValueColumn);

    for (;;) {
        int fieldStep = 0;
        int posStep = 0;

        // The arrows and F10 arrive as the hot-key fields, never as keys; look at them before
        // waiting too, so a step left pending is taken without waiting for another key.
        std::string key;
        for (;;) {
            if (s.keys.FormComplete) {
                s.screen.Color(colour::White, colour::Black);
                return;
            }
            if (s.keys.VerticalStep != 0) {
                fieldStep = s.keys.VerticalStep;
                key.clear();
                break;
            }
            if (s.keys.HorizontalStep != 0) {
                posStep = s.keys.HorizontalStep;
                key.clear();
                break;
            }
            if (!key.empty()) break;
            s.keyboard.SetPrivate(wasPrivate || IsMasked(s, field));
            key = PollKey(s);
        }

        int code = -1;  // no key
        if (!key.empty()) {
            code = key.size() == 1 ? static_cast<unsigned char>(key[0]) : 0;
            if (s.form.FormUpperCase && code > 0) code = Cp437Upper(static_cast<uint8_t>(code));
            if (code == 13) posStep = Length(s, field) + 1;
        }
        s.keys.VerticalStep = 0;
        s.keys.HorizontalStep = 0;

        if (Takes(s, field, code)) {
            pos = std::min(pos, Length(s, field));
            s.form.FormValue[field][static_cast<size_t>(pos - 1)] = static_cast<char>(code);
            posStep += 1;
        }
        DrawCharacter(s, field, pos, false);

        // Running off either end of a value is judged against the width of the field the step
        // began on, not the one an Up or Down reached.
        field += fieldStep;
        pos += posStep;
        bool fieldChanged = false;
        if (pos < 1) {
            field -= 1;
            fieldChanged = true;
        }
        if (pos > startLength) {
            field += 1;
            fieldChanged = true;
        }
        if (field > n) field = 1;
        if (field < 1) field = n;
        startLength = Length(s, field);
        if (fieldChanged) pos = 1;

        DrawCharacter(s, field, pos, true);
        if (field != labelShown) {
            DrawLabel(s, labelShown, false);
            DrawLabel(s, field, true);
            labelShown = field;
        }
        s.screen.Locate(field, pos - 1 + s.form.FormValueColumn);
    }
}

}  // namespace nu
