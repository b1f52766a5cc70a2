#pragma once
// The state of one run. Operations take it by reference and reach the platform through it; there
// is no other mutable global state, so a test builds a fresh one and runs any operation alone.
#include <array>
#include <map>
#include <string>

#include "platform/clock.h"
#include "platform/disk/files.h"
#include "platform/process.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "program_exit.h"
#include "settings.h"

namespace nu {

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

// What a hot key leaves in HotKeyCode for the screen that looks at it (None: nothing pending).
enum class HotKey : int {
    None = 0,
    F2 = 2,
    F7 = 7,
    PgUp = 8,
    PgDn = 9,
    F10 = 10,
    Up = 11,
    Left = 12,
    Right = 13,
    Down = 14
};

inline constexpr int PasswordOffset = 50;

// The fields of one run, in rooms by the part of the program that owns them. Data only, so a
// run is started afresh by assigning a new ProgramData while the services stay bound.
struct MenuRoom {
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
};

struct KeysRoom {
    std::string EnhancedKeyboard = "N", NumLockOn = "N", CapsLockOn = "N";
    std::string DedicatedArrowPad;
    HotKey HotKeyCode = HotKey::None;
    int VerticalStep = 0;
    int HorizontalStep = 0;
    std::string FormComplete = "N";
    std::array<HotKeyDefinition, 26> HotKeys{};
    bool HotKeysEnabled = false;  // trapping is off until the keys are first defined
};

struct ConfigRoom {
    ConfigRecord Config;
    std::string ConfigFound, ConfigCurrent, Configured;
    std::string FormHasNoPaths = "N";  // the settings form without its two path fields
};

struct PersonnelRoom {
    int PersonnelCount = 0;
    std::string PersonnelValid;
    std::array<std::string, 102> ListItems{};
};

struct PersonDataRoom {
    std::array<std::string, 25> NutrientItemTable{};
    std::string CurrentDataFile;
};

struct FoodRoom {
    int FoodCategoryCount = 0;
    std::string FoodDirectoryValid;
    std::array<FoodCategoryEntry, 102> FoodCategoryTable{};
};

// Data locations and the error trap
struct TrapRoom {
    std::string DataPath, DataFileName;
    int FileError = 0;
    std::string ParentPath, SubdirectoryName;
    bool ErrorTrapArmed = false;
};

struct PromptRoom {
    std::string LastKey, YesNoAnswer;
};

struct FormRoom {
    int FormFieldCount = 0;
    std::array<std::string, 31> FormLabel{}, FormValue{}, FormMasked{};
    int FormValueColumn = 18;
    std::string FormUpperCase;
};

// How a text entry takes its answer; each caller of a pick list passes its own.
struct TextEntrySettings {
    int EntryMaxLength = 0, EntryStopWhenFull = 0, EntryNumericOnly = 0;
};

struct CalendarRoom {
    std::array<int, 13> MonthLength{};
    std::array<std::string, 13> MonthName{};
    std::array<std::string, 8> DayName{};
    std::string MonthHeader;
    int DateReady = 0;
    double DateBase = 0;
    int WorkDay = 0;
    std::array<int, 11> DateParts{};
    std::string WorkDateText;
};

struct PickListRoom {
    int ListSelection = 0;
    std::string ListAnswer;
    int PickListAbort = 0;
};

struct ChosenPersonRoom {
    int ChosenPerson = 0;
    std::string ChosenFirstName, ChosenLastName, ChosenDataFile, ChosenPassword;
};

struct ProgramData {
    MenuRoom menu;
    KeysRoom keys;
    ConfigRoom config;
    PersonnelRoom personnel;
    PersonDataRoom person;
    FoodRoom food;
    TrapRoom trap;
    PromptRoom prompt;
    FormRoom form;
    CalendarRoom calendar;
    PickListRoom pick;
    ChosenPersonRoom chosen;
};

// The platform services are bound once; everything else is data.
struct ProgramState : ProgramData {
    ProgramState(TextScreen& scr, Keyboard& kb, Files& fs, Clock& clk, Process& proc, const Settings& set)
        : screen(scr), keyboard(kb), files(fs), clock(clk), process(proc), settings(set) {}

    // Back to the data of a fresh run, on the same services.
    void Reset() { static_cast<ProgramData&>(*this) = ProgramData{}; }

    TextScreen& screen;
    Keyboard& keyboard;
    Files& files;
    Clock& clock;
    Process& process;
    const Settings& settings;
};

}  // namespace nu
