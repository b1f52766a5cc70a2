/*
 * Draws the menu of nine options on a text screen, waits for a key and runs the option chosen,
 * over and over until an exception ends the run. MainMenu turns a digit or Enter into MenuChoice,
 * puts it to ConfigurationGateRefuses and then hands it to Dispatch. The drawing helpers write to
 * fixed rows and take their text and flags from ProgramState, which StartUp must have filled
 * first. Arrows and F2 arrive as VerticalStep and HotKeyCode instead of as key text, and each is
 * reset once it is served.
 */
#include <algorithm>
#include <cstring>

#include "colours.h"
#include "files/config.h"
#include "ops/operations.h"
#include "rounding.h"
#include "shell/shell.h"
#include "store/trap.h"
#include "text.h"
#include "ui/hotkeys.h"
#include "ui/waits.h"

namespace nu {

namespace {

// Column where a centred text starts: 40 - half its length, halves to even.
int CentreColumn(double halfLength) {
    // Seventeen characters give 8.5, which goes to 8 and so column 32; nineteen give 9.5, which
    // goes to 10 and so column 30.
    return 40 - static_cast<int>(NearestEven(halfLength));
}

// A lock in the wrong state gets its warning blinking in front of the reminder; one in the right
// state shows the reminder steady.
void LockReminderColour(TextScreen& scr, bool wrongState, const char* warning) {
    // The warning is 11 characters long, so a reminder due at column 27 starts at column 38 behind
    // it. The colour set here stays on for the reminder the caller prints next.
    if (wrongState) {
        scr.Color(colour::LightCyan + colour::Blink, colour::Black);
        scr.Print(warning);
    } else {
        scr.Color(colour::LightCyan, colour::Black);
    }
}

// Needs a freshly cleared screen: the texts of the two arrow pads share their places on rows 20
// and 21, and nothing here blanks the one that no longer applies. For the pad not in use,
// LockReminderColour gets false and merely sets a colour.
void DrawKeyboardBlock(ProgramState& s) {
    TextScreen& scr = s.screen;
    const bool dedicated = s.keys.DedicatedArrowPad;
    const bool numeric = !dedicated;
    scr.Color(colour::Magenta, colour::Black);
    scr.Locate(20, 1);
    if (dedicated) scr.Print("Use dedicated arrow pad");
    scr.Locate(21, 5);
    scr.Print("F2 change arrow pad");
    scr.Locate(21, 27);
    LockReminderColour(scr, dedicated && !s.keys.NumLockOn, "Please put ");
    if (dedicated) scr.Print("NUM Lock On");
    scr.Color(colour::Brown, colour::Black);
    scr.Locate(20, 1);
    if (!dedicated) scr.Print("Use arrows on Numeric Pad");
    scr.Locate(21, 27);
    LockReminderColour(scr, numeric && s.keys.NumLockOn, "Please Put ");
    if (numeric) scr.Print("Num Lock Off");
    scr.Locate(20, 27);
    LockReminderColour(scr, s.keys.CapsLockOn, "Please put ");
    scr.Print("CAPS Lock off");
    scr.Locate(23, 1);
    scr.Color(colour::Green, colour::Black);
    scr.Print("GREEN");
    scr.Color(colour::White, colour::Black);
    scr.Print(" indicates a HOT KEY. No Return required");
}

// Rows 24 and 25 are free on the menu: what the last option destroyed goes on row 24, and the
// command that undoes it moves to row 25 when both do not fit on one row.
constexpr int DoneRow = 24;

// The cursor is put back at the end, so that this can be drawn last without moving the place where
// the next print goes.
void DrawWhatWasDone(ProgramState& s) {
    const std::string& line = s.menu.WhatWasDone;
    if (line.empty()) return;
    TextScreen& scr = s.screen;
    const int row = scr.Row(), col = scr.Col();
    scr.Color(colour::Yellow, colour::Black);
    const size_t cut = line.find("; ");
    if (line.size() <= static_cast<size_t>(TextScreen::Cols) || cut == std::string::npos) {
        scr.Locate(DoneRow, 1);
        scr.Print(line.substr(0, TextScreen::Cols));
    } else {
        scr.Locate(DoneRow, 1);
        // With the "; " at index 50, row 24 gets the first 51 characters, semicolon included, and
        // row 25 starts at index 52, past the blank.
        scr.Print(line.substr(0, std::min<size_t>(cut + 1, TextScreen::Cols)));
        // The last cell of the screen is left alone: a print there would scroll a DOS screen.
        scr.Locate(DoneRow + 1, 1);
        scr.Print(line.substr(cut + 2, TextScreen::Cols - 1));
    }
    scr.Color(colour::White, colour::Black);
    scr.Locate(row, col);
}

// Forgets the text as well as blanking it, otherwise the next DrawMainMenu would bring it back.
// Both rows are blanked whether or not the text was split. MainMenu calls this after every poll,
// so an empty text returns at once.
void ClearWhatWasDone(ProgramState& s) {
    if (s.menu.WhatWasDone.empty()) return;
    s.menu.WhatWasDone.clear();
    TextScreen& scr = s.screen;
    const int row = scr.Row(), col = scr.Col();
    scr.Color(colour::White, colour::Black);
    scr.Locate(DoneRow, 1);
    scr.Print(std::string(TextScreen::Cols, ' '));
    scr.Locate(DoneRow + 1, 1);
    scr.Print(std::string(TextScreen::Cols - 1, ' '));
    scr.Locate(row, col);
}

void RunChoice(ProgramState& s) {
    switch (s.menu.MenuChoice) {
        case 1:
            ChangeIndividual(s);
            break;
        case 2:
            RemovePerson(s);
            break;
        case 3:
            RemoveFoodCategory(s);
            break;
        case 4:
            ChangeSettings(s);
            break;
        case 5:
            SaveConfigToPrimaryDrive(s);
            break;
        case 6:
            DisplayDataFiles(s);
            break;
        case 7:
            NewFilesMenu(s);
            break;
        case 8:
            SelectInitialPerson(s);
            break;
        case 9:
            ReturnToCentralMenu(s);
            break;
        default:
            break;
    }
}

// A refusal stops the option, not the run: the user's other work in this copy goes on.
void Dispatch(ProgramState& s) {
    // Only a refusal is caught: a ProgramExit thrown by an option passes through here and through
    // MainMenu, which is how option 9 ends the run.
    try {
        RunChoice(s);
    } catch (const OperationRefused& refused) {
        s.files.Close();
        ShowRefusal(s, refused.result);
    }
}

// The digit of a one-character key; 0 for anything else, an empty or longer string included. The
// key 0 and a key that is no digit therefore look alike to the callers, and both take neither as a
// choice.
int KeyValue(const std::string& key) {
    if (key.size() == 1 && key[0] >= '0' && key[0] <= '9') return key[0] - '0';
    return 0;
}

void DrawMenuHeading(ProgramState& s) {
    TextScreen& scr = s.screen;
    scr.Color(colour::White, colour::Blue);
    // The extra 1 counts before the halving: a title of 20 characters gives 10.5, rounded to 10,
    // and starts at column 30.
    scr.Locate(1, CentreColumn((static_cast<double>(s.menu.TitleLine.size()) + 1) / 2));
    scr.Print(s.menu.TitleLine);
    scr.Color(colour::White, colour::Blue);
    scr.Locate(2, CentreColumn(static_cast<double>(s.menu.CreditsLine.size()) / 2));
    scr.Print(s.menu.CreditsLine);
    const std::string section = "UTILITIES SECTION";
    scr.Locate(4, CentreColumn(static_cast<double>(section.size()) / 2));
    scr.Print(section);
    scr.Color(colour::White, colour::Black);
    scr.Locate(4, 65);
    scr.Print(s.menu.CurrentDateText);
}

void DrawConfigurationStatus(ProgramState& s) {
    TextScreen& scr = s.screen;
    std::string status = s.config.ConfigFound ? "Configuration file available"
                                              : "NO   Configuration file available on this directory";
    scr.Locate(5, 1);
    scr.Print(status);
    // Unread counts as not configured here, so the red line also shows when no configuration has
    // been read. It is printed over the start of the status on row 5.
    if (s.config.Configured != ConfiguredMark::Configured) {
        scr.Color(colour::Black, colour::Red);
        scr.Locate(5, 1);
        scr.Print("PROGRAM HAS NOT BEEN CONFIGURED");
    }
}

void DrawMenuLines(ProgramState& s) {
    TextScreen& scr = s.screen;
    scr.Color(colour::White, colour::Black);
    for (int i = 0; i <= 9; ++i) {
        scr.Locate(7 + i, 1);
        scr.Print(s.menu.MenuLines[static_cast<size_t>(i)]);
    }
    scr.Color(colour::Green, colour::Black);
    for (int n = 1; n <= 9; ++n) {
        scr.Locate(n + 7, 4);
        scr.Print(NumText(n));
    }
    scr.Color(colour::White, colour::Black);
}

// The fresh menu highlights option 4 (configure) until the program is configured, else option 1.
void PlaceFirstHighlight(ProgramState& s) {
    // MenuCursor 0 means that nothing is highlighted yet. Only NotConfigured leads to option 4; an
    // Unread mark falls through to option 1.
    if (s.menu.MenuCursor == 0 && s.config.Configured == ConfiguredMark::NotConfigured) {
        s.menu.MenuCursor = 4;
        // MoveHighlight adds VerticalStep to the cursor, so the step must be 0 here, as
        // DrawMainMenu leaves it; a leftover step of 1 would highlight option 5.
        MoveHighlight(s);
    }
    if (s.menu.MenuCursor == 0) {
        s.menu.MenuCursor = 1;
        MoveHighlight(s);
    }
}

void DrawMenuWarning(ProgramState& s) {
    TextScreen& scr = s.screen;
    scr.Locate(17, 8);
    scr.Color(colour::White, colour::Red);
    scr.Print("WARNING. 2, 3, & 7   ERASES CURRENT FILES IN CATEGORY", LineEnd);
    scr.Color(colour::White, colour::Black);
    scr.Print("Master Password NOT required to do any of these items", LineEnd);
    scr.Print("  recommend this program be stored seperately from others", LineEnd);
}

}  // namespace

void DrawMainMenu(ProgramState& s) {
    TextScreen& scr = s.screen;
    s.config.FormHasNoPaths = false;
    scr.Color(colour::White, colour::Black);
    scr.Cls();
    // The lock states must be fresh before DrawKeyboardBlock chooses between a steady reminder and
    // a blinking warning.
    ReadLockKeys(s);
    SwitchMenuHotKeysOn(s);
    s.menu.MenuCursor = 0;
    // An arrow pressed at a wait that ignores arrows must not move the fresh menu: the next Enter
    // would take an option nobody saw highlighted.
    s.keys.VerticalStep = 0;

    DrawMenuHeading(s);
    DrawConfigurationStatus(s);
    DrawMenuLines(s);
    PlaceFirstHighlight(s);
    DrawMenuWarning(s);
    DrawKeyboardBlock(s);
    DrawWhatWasDone(s);
}

// Repaints the line the cursor leaves, moves by VerticalStep, then paints the new line. MenuCursor
// indexes MenuLines before it is wrapped, so it must already be within 0 to 9 on entry. A step of
// 0 just highlights the current line.
void MoveHighlight(ProgramState& s) {
    TextScreen& scr = s.screen;
    scr.Color(colour::White, colour::Black);
    scr.Locate(s.menu.MenuCursor + 7, 1);
    scr.Print(s.menu.MenuLines[static_cast<size_t>(s.menu.MenuCursor)]);
    scr.Color(colour::Green, colour::Black);
    scr.Locate(s.menu.MenuCursor + 7, 4);
    scr.Print(NumText(s.menu.MenuCursor));
    scr.Color(colour::White, colour::Black);
    s.menu.MenuCursor += s.keys.VerticalStep;
    if (s.menu.MenuCursor > 9) s.menu.MenuCursor = 1;
    if (s.menu.MenuCursor < 1) s.menu.MenuCursor = 9;
    scr.Color(colour::Red, colour::Brown);
    scr.Locate(s.menu.MenuCursor + 7, 1);
    scr.Print(s.menu.MenuLines[static_cast<size_t>(s.menu.MenuCursor)]);
    s.keys.VerticalStep = 0;
    scr.Color(colour::White, colour::Black);
}

bool ConfigurationGateRefuses(ProgramState& s) {
    if (s.config.Configured == ConfiguredMark::Configured && s.config.ConfigCurrent && s.config.ConfigFound)
        return false;
    TextScreen& scr = s.screen;
    scr.Cls();
    // Options 1, 4 and 9 run even without a usable configuration, on the screen just cleared. All
    // others are refused, option 7 included.
    if (s.menu.MenuChoice == 1 || s.menu.MenuChoice == 4 || s.menu.MenuChoice == 9) return false;
    // A missing file is reported ahead of an outdated one. A file that is found and current but
    // not configured gets neither message, only the one further down.
    if (!s.config.ConfigFound) {
        scr.Print("", LineEnd);
        scr.Print("You do not have a configuration file on this directory", LineEnd);
    } else if (!s.config.ConfigCurrent) {
        scr.Print("You have a configuration file, but it is not the current version.", LineEnd);
    }
    scr.Print("", LineEnd);
    if (s.config.Configured != ConfiguredMark::Configured)
        scr.Print("You MUST configure the program first", LineEnd);
    scr.Print("You require a current version to perform any activities.", LineEnd);
    scr.Print("I recommend you search for the current version.", LineEnd);
    scr.Print("If that fails, you must make a NEW configuration file.", LineEnd);
    scr.Print("", LineEnd);
    scr.Print("", LineEnd);
    PressAnyKey(s);
    return true;
}

void MainMenu(ProgramState& s) {
    for (;;) {
        // Top of the menu: after start-up and after every option.
        s.screen.Color(colour::White, colour::Black);
        s.screen.Cls();
        s.menu.MenuChoice = 0;
        DrawMainMenu(s);
        for (;;) {
            // The hot-key fields are looked at before waiting too: an F2 or an arrow pressed during
            // the last wait of an option is served now, not at the cost of the next key.
            std::string key;
            for (;;) {
                // Served before the key is looked at, so an Enter taken after an arrow chooses the
                // line the arrow moved to.
                if (s.keys.VerticalStep != 0) MoveHighlight(s);
                if (s.keys.HotKeyCode == HotKey::F2) {
                    s.keys.HotKeyCode = HotKey::None;
                    DrawMainMenu(s);
                    // A key that came in together with F2 is dropped, since the redraw has put the
                    // highlight back on its first option.
                    key.clear();
                    continue;
                }
                if (!key.empty()) break;
                key = PollKey(s);
                ClearWhatWasDone(s);  // shown until the next key, whatever the key does
            }
            // Enter becomes the digit of the highlighted line, "4" for cursor 4, and then takes
            // the same path as a typed digit.
            if (key == "\r") key = std::to_string(s.menu.MenuCursor);
            s.menu.MenuChoice = KeyValue(key);
            if (s.menu.MenuChoice >= 1 && s.menu.MenuChoice <= 9) break;
            DrawMainMenu(s);
        }
        if (ConfigurationGateRefuses(s)) continue;
        Dispatch(s);
    }
}

void NewFilesMenu(ProgramState& s) {
    TextScreen& scr = s.screen;
    scr.Cls();
    scr.Color(colour::White, colour::Black);
    scr.Print("", LineEnd);
    scr.Print("What is your desire?", LineEnd);
    scr.Print("   1 - Start a new Configuration file", LineEnd);
    scr.Print("   2 - Start a new Personnel directory", LineEnd);
    scr.Print("   3 - Start a new Food directory", LineEnd);
    scr.Locate(scr.Row(), 8);
    scr.Color(colour::Black, colour::Red);
    scr.Print("WARNING. 1 , 2, & 3   ERASES CURRENT FILES IN CATEGORY", LineEnd);
    scr.Color(colour::White, colour::Black);
    scr.Print("   4 - Return to Main Menu ", LineEnd);
    PressAnyKey(s);
    // PressAnyKey leaves the key in LastKey. A 4 and any key without an entry below go back to the
    // main menu with nothing erased.
    s.menu.SubmenuChoice = KeyValue(s.prompt.LastKey);
    switch (s.menu.SubmenuChoice) {
        case 1:
            NewConfiguration(s);
            break;
        case 2:
            NewPersonnelDirectory(s);
            break;
        case 3:
            NewFoodDirectory(s);
            break;
        default:
            break;
    }
    // A missing file is silent only for the choice that creates it, not for the rest of the run.
    s.menu.SubmenuChoice = 0;
}

void ReturnToCentralMenu(ProgramState& s) {
    const TrapScope program{
        .dosPath = "", .fileName = s.menu.CentralMenuProgram, .missing = MissingFile::Ask, .armed = true};
    if (FindDataFile(s, program, LinkRule::Follow) != Reach::Found) return;
    // The files are closed before the other program starts. If it cannot be started, the run goes
    // on at the menu with them closed.
    s.files.Close();
    int err = s.process.Exec(s.files.HostPath(s.menu.CentralMenuProgram));
    if (err == 0) throw ProgramExit{0, ""};
    s.screen.Color(colour::White, colour::Black);
    s.screen.Cls();
    s.screen.Print("Unable to start " + s.menu.CentralMenuProgram + ": " + std::strerror(err), LineEnd);
    PressAnyKey(s);
}

}  // namespace nu
