#pragma once
// The state of one run. Operations take it by reference and reach the platform through it; there
// is no other mutable global state, so a test builds a fresh one and runs any operation alone.
#include <array>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"

namespace nu {

// Ends the run from anywhere: main catches it, restores the terminal and exits with `status`.
struct ProgramExit {
    int status = 0;
    std::string message;  // for standard error; empty for a plain end
};

struct Settings {
    std::string DefaultMasterPassword = "MAGPIE                  ";  // 24 characters
    std::string DefaultPersonPassword = "WREN     ";                 // 9 characters
    std::map<char, std::string> drives;                             // 'A' -> host directory
    // How long a lone Esc waits for the rest of a sequence.
    int EscapeWaitMs = 50;
};

struct ConfigRecord {
    std::string defaultLastName, defaultFirstName, defaultPassword, defaultDataFile;
    std::string masterPassword, passwordRequired;
    std::string foodPath, peoplePath;
    std::string reserved5, reserved6, reserved7;
};

struct FoodCategoryEntry {
    std::string fileStem;      // 8 characters, trailing blanks kept
    std::string categoryName;  // 26 characters, trailing blanks kept
};

// Key numbers 1-25 of the hot-key trap; only 2, 7, 10 and 15-20 are ever on.
struct HotKeyDefinition {
    bool on = false;
    uint8_t scan = 0;
    uint8_t padState = 0;  // keys 15-20: 0xA0 dedicated pad with Num Lock on, 0x00 numeric pad
};

inline constexpr int PasswordOffset = 50;

struct ProgramState {
    ProgramState(TextScreen& scr, Keyboard& kb, Files& fs, Clock& clk, Process& proc, const Settings& set)
        : screen(scr), keyboard(kb), files(fs), clock(clk), process(proc), settings(set) {}

    TextScreen& screen;
    Keyboard& keyboard;
    Files& files;
    Clock& clock;
    Process& process;
    const Settings& settings;

    // Start-up and main menu
    std::string ProgramVersion = "VERSION 2.3A";
    std::string TitleLine, CreditsLine;
    std::string CentralMenuProgram = "NUTR.EXE";
    int MenuChoice = 0;
    int MenuCursor = 0;
    int SubmenuChoice = 0;
    std::string CurrentDateText;
    int LastDay = 0;
    std::string WorkingFirstName, WorkingLastName;
    std::array<std::string, 10> MenuLines{};

    // Keyboard and hot keys
    std::string EnhancedKeyboard = "N", NumLockOn = "N", CapsLockOn = "N";
    std::string DedicatedArrowPad;
    int HotKeyCode = 0;
    int VerticalStep = 0;
    int HorizontalStep = 0;
    std::string FormComplete = "N";
    std::array<HotKeyDefinition, 26> HotKeys{};
    bool HotKeysEnabled = false;  // trapping is off until the keys are first defined

    // Configuration
    ConfigRecord Config;
    std::string ConfigFound, ConfigCurrent, Configured;

    // Personnel directory
    int PersonnelCount = 0;
    std::string PersonnelValid;
    std::array<std::string, 102> ListItems{};

    // Person data file
    std::array<std::string, 25> NutrientItemTable{};
    std::string CurrentDataFile;

    // Food directory
    int FoodCategoryCount = 0;
    std::string FoodDirectoryValid;
    std::array<FoodCategoryEntry, 102> FoodCategoryTable{};

    // Data locations and the error trap
    std::string DataPath, DataFileName;
    int FileError = 0;
    std::string ParentPath, SubdirectoryName;
    bool ErrorTrapArmed = false;

    // Prompts and waits
    std::string LastKey, YesNoAnswer;

    // Form editor
    int FormFieldCount = 0;
    std::array<std::string, 31> FormLabel{}, FormValue{}, FormMasked{};
    int FormValueColumn = 18;
    std::string FormUpperCase;

    // Text entry settings
    int EntryMaxLength = 0, EntryStopWhenFull = 0, EntryNumericOnly = 0;

    // Calendar
    std::array<int, 13> MonthLength{};
    std::array<std::string, 13> MonthName{};
    std::array<std::string, 8> DayName{};
    std::string MonthHeader;
    int DateReady = 0;
    double DateBase = 0;
    int WorkDay = 0;
    std::array<int, 11> DateParts{};
    std::string WorkDateText;

    // Pick list
    int ListSelection = 0;
    std::string ListAnswer;
    int PickListAbort = 0;

    // Settings form
    std::string FormHasNoPaths = "N";

    // Person selection
    int ChosenPerson = 0;
    std::string ChosenFirstName, ChosenLastName, ChosenDataFile, ChosenPassword;
};

}  // namespace nu
