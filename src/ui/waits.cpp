/*
 * Turns keyboard events into the waits the screens use: any key, yes or no, and a whole line. They
 * all read through PollKey, so hot keys and Ctrl-C behave alike in each. An empty result means a
 * hot key ran, and the loops here simply ask again.
 */
#include "ui/waits.h"

#include "colours.h"
#include "ui/form.h"
#include "ui/hotkeys.h"

namespace nu {

// Leaves by exception, so no caller continues past this point.
void EndProgram(ProgramState& s) {
    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    throw ProgramExit{0, ""};
}

std::string PollKey(ProgramState& s) {
    KeyEvent key = s.keyboard.Next();
    // Hot keys are served first, so one that matches never reaches the Ctrl-C test or the caller.
    if (ServeHotKey(s, key)) return "";
    if (key.ascii == 3) EndProgram(s);
    return key.Text();
}

namespace {
// The key must not be empty, as its first byte is read unchecked. Only a to z change.
std::string UpperKey(std::string key) {
    auto c = static_cast<unsigned char>(key[0]);
    if (c >= 97 && c <= 122) key[0] = static_cast<char>(c - 32);
    return key;
}
}  // namespace

void WaitKey(ProgramState& s) {
    s.prompt.LastKey.clear();
    std::string key;
    while ((key = PollKey(s)).empty()) {
    }
    s.prompt.LastKey = UpperKey(key);
}

void PressAnyKey(ProgramState& s) {
    // Past column 13 the prompt would overwrite text, so it moves down a row.
    if (s.screen.Col() > 13)
        s.screen.Locate(s.screen.Row() + 1, 13);
    else
        s.screen.Locate(s.screen.Row(), 13);
    s.screen.Print(" PRESS ANY KEY");
    WaitKey(s);
}

void AskYesNo(ProgramState& s) {
    s.prompt.YesNoAnswer = false;
    for (;;) {
        std::string key = PollKey(s);
        // Skips served hot keys as well as keys whose text is longer than one byte.
        if (key.size() != 1) continue;
        switch (UpperKey(key)[0]) {
            case 'Y':
                s.prompt.YesNoAnswer = true;
                return;
            case 'N':
            // Enter counts as no, and the answer was already set to false above.
            case '\r':
                return;
            default:
                break;
        }
    }
}

void EraseLastEcho(TextScreen& screen) {
    int row = screen.Row();
    int col = screen.Col() - 1;
    // From column 1 the last echo stands in the final column of the row above.
    if (col < 1 && row > 1) {
        row -= 1;
        col = TextScreen::Cols;
    }
    screen.Locate(row, col);
    screen.Print(" ");
    // Printing the blank moved the cursor on, so it is put back for the next character.
    screen.Locate(row, col);
}

namespace {
std::string ReadLine(ProgramState& s, size_t maxLength, bool masked) {
    PrivateKeys privateKeys(s.keyboard, masked);
    std::string line;
    for (;;) {
        std::string key = PollKey(s);
        // Text that starts with a zero byte is not a typed character.
        if (key.empty() || key[0] == '\0') continue;
        auto c = static_cast<unsigned char>(key[0]);
        if (c == 13) {
            if (!masked) s.screen.Print("", LineEnd);
            return line;
        }
        if (c == 8) {
            if (!line.empty()) {
                line.pop_back();
                EraseLastEcho(s.screen);
            }
            continue;
        }
        // Keys past the limit are ignored rather than ending the line. LineInput passes npos,
        // which in practice means no limit.
        if (c < 32 || line.size() >= maxLength || (masked && c > 123)) continue;
        if (masked && c >= 97 && c <= 122) c = static_cast<unsigned char>(c - 32);
        line.push_back(static_cast<char>(c));
        s.screen.Print(std::string(1, masked ? MaskCharacter : static_cast<char>(c)));
    }
}
}  // namespace

std::string LineInput(ProgramState& s) {
    return ReadLine(s, std::string::npos, false);
}

std::string MaskedLineInput(ProgramState& s, size_t maxLength) {
    return ReadLine(s, maxLength, true);
}

}  // namespace nu
