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

// Where the cursor stands in the form, and what a step is judged by.
struct FormCursor {
    int field = 1;
    int pos = 1;
    int startLength = 0;  // of the field the step began on
    int labelShown = 1;
};

// What one wait brought: a step of the arrows, a key, or the form completed.
struct FormStep {
    bool complete = false;
    int fieldStep = 0;
    int posStep = 0;
    std::string key{};
};

// The form drawn with every field; the number of fields it edits, 0 for none.
int DrawForm(ProgramState& s) {
    // One field per screen row, the last of them shared with the hint.
    const int n = std::min(s.form.FormFieldCount, 24);
    if (n < 1) return 0;
    // A field without width could never hold the cursor; it is edited as one blank.
    for (int i = 1; i <= n; ++i)
        if (s.form.FormValue[i].empty()) s.form.FormValue[i] = " ";

    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    s.screen.Locate(24, 42);
    s.screen.Color(colour::Red, colour::Brown);
    s.screen.Print("F10 = complete");
    for (int i = n; i >= 1; --i) DrawField(s, i);
    return n;
}

// The arrows and F10 arrive as the hot-key fields, never as keys; look at them before waiting too,
// so a step left pending is taken without waiting for another key.
FormStep WaitForStep(ProgramState& s, int field, bool wasPrivate) {
    FormStep step;
    for (;;) {
        if (s.keys.FormComplete) {
            step.complete = true;
            return step;
        }
        if (s.keys.VerticalStep != 0) {
            step.fieldStep = s.keys.VerticalStep;
            step.key.clear();
            return step;
        }
        if (s.keys.HorizontalStep != 0) {
            step.posStep = s.keys.HorizontalStep;
            step.key.clear();
            return step;
        }
        if (!step.key.empty()) return step;
        s.keyboard.SetPrivate(wasPrivate || IsMasked(s, field));
        step.key = PollKey(s);
    }
}

// The key typed into the field at the cursor, Enter as a step past its end.
void TakeKey(ProgramState& s, FormCursor& at, FormStep& step) {
    int code = -1;  // no key
    if (!step.key.empty()) {
        code = step.key.size() == 1 ? static_cast<unsigned char>(step.key[0]) : 0;
        if (s.form.FormUpperCase && code > 0) code = Cp437Upper(static_cast<uint8_t>(code));
        if (code == 13) step.posStep = Length(s, at.field) + 1;
    }
    s.keys.VerticalStep = 0;
    s.keys.HorizontalStep = 0;

    if (Takes(s, at.field, code)) {
        at.pos = std::min(at.pos, Length(s, at.field));
        s.form.FormValue[at.field][static_cast<size_t>(at.pos - 1)] = static_cast<char>(code);
        step.posStep += 1;
    }
}

// Running off either end of a value is judged against the width of the field the step began on,
// not the one an Up or Down reached.
void MoveCursor(ProgramState& s, int n, FormCursor& at, const FormStep& step) {
    at.field += step.fieldStep;
    at.pos += step.posStep;
    bool fieldChanged = false;
    if (at.pos < 1) {
        at.field -= 1;
        fieldChanged = true;
    }
    if (at.pos > at.startLength) {
        at.field += 1;
        fieldChanged = true;
    }
    if (at.field > n) at.field = 1;
    if (at.field < 1) at.field = n;
    at.startLength = Length(s, at.field);
    if (fieldChanged) at.pos = 1;
}

void ShowCursor(ProgramState& s, FormCursor& at) {
    DrawCharacter(s, at.field, at.pos, true);
    if (at.field != at.labelShown) {
        DrawLabel(s, at.labelShown, false);
        DrawLabel(s, at.field, true);
        at.labelShown = at.field;
    }
    s.screen.Locate(at.field, at.pos - 1 + s.form.FormValueColumn);
}

}  // namespace

void EditForm(ProgramState& s) {
    s.keys.FormComplete = false;
    const int n = DrawForm(s);
    if (n < 1) return;

    const bool wasPrivate = s.keyboard.Private();
    PrivateKeys privateKeys(s.keyboard, false);  // set below while a masked field has the cursor
    FormCursor at;
    at.field = n;
    at.startLength = Length(s, at.field);
    at.labelShown = at.field;
    DrawLabel(s, at.field, true);
    DrawCharacter(s, at.field, at.pos, true);
    s.screen.Locate(at.field, at.pos - 1 + s.form.FormValueColumn);

    for (;;) {
        FormStep step = WaitForStep(s, at.field, wasPrivate);
        if (step.complete) {
            s.screen.Color(colour::White, colour::Black);
            return;
        }
        TakeKey(s, at, step);
        DrawCharacter(s, at.field, at.pos, false);
        MoveCursor(s, n, at, step);
        ShowCursor(s, at);
    }
}

}  // namespace nu
