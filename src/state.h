#pragma once
// The state of one run. Operations take it by reference and reach the platform through it; there
// is no other mutable global state, so a test builds a fresh one and runs any operation alone.
#include <array>
#include <map>
#include <optional>
#include <string>

#include "files/config.h"
#include "files/food.h"
#include "platform/clock.h"
#include "platform/disk/files.h"
#include "platform/process.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "program_exit.h"
#include "settings.h"

namespace nu {

struct HotKeyDefinition {
    bool on = false;
    uint8_t scan = 0;
    uint8_t padState = 0;  // arrows and pages: 0xA0 dedicated pad with Num Lock on, 0x00 numeric pad
};

// The keys the trap takes out of the stream, by name.
struct HotKeyTable {
    HotKeyDefinition F2, F7, F10, Up, Down, Left, Right, PgUp, PgDn;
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
    // What the last option destroyed and the command that undoes it: the menu shows it until the
    // next key.
    std::string WhatWasDone;
};

struct KeysRoom {
    bool EnhancedKeyboard = false, NumLockOn = false, CapsLockOn = false;
    bool DedicatedArrowPad = false;  // the arrows of the dedicated pad, not of the numeric pad
    HotKey HotKeyCode = HotKey::None;
    int VerticalStep = 0;
    int HorizontalStep = 0;
    bool FormComplete = false;
    HotKeyTable HotKeys{};
    bool HotKeysEnabled = false;  // trapping is off until the keys are first defined
};

// What the configuration's save date says; Unread until a configuration has been read.
enum class ConfiguredMark { Unread, Configured, NotConfigured };

struct ConfigRoom {
    ConfigRecord Config;
    bool ConfigFound = false, ConfigCurrent = false;
    ConfiguredMark Configured = ConfiguredMark::Unread;
    // NU2-FIG.CNF as Config was read from it (or as this copy last saved it): a save refuses to
    // replace a file another copy has changed since. Empty: no file was read.
    std::optional<std::string> ConfigAsRead;
    bool FormHasNoPaths = false;  // the settings form without its two path fields
};

struct PersonnelRoom {
    int PersonnelCount = 0;
    bool PersonnelValid = false;
    std::array<std::string, 102> ListItems{};
};

struct PersonDataRoom {
    std::array<std::string, 25> NutrientItemTable{};
    std::string CurrentDataFile;
};

struct FoodRoom {
    int FoodCategoryCount = 0;
    bool FoodDirectoryValid = false;
    std::array<FoodCategoryEntry, 102> FoodCategoryTable{};
};

struct PromptRoom {
    std::string LastKey;
    bool YesNoAnswer = false;  // Y; N and Enter are no
};

struct FormRoom {
    int FormFieldCount = 0;
    std::array<std::string, 31> FormLabel{}, FormValue{};
    std::array<bool, 31> FormMasked{};
    int FormValueColumn = 18;
    bool FormUpperCase = false;
};

// How a text entry takes its answer; each caller of a pick list passes its own.
struct TextEntrySettings {
    int EntryMaxLength = 0;
    bool EntryStopWhenFull = false, EntryNumericOnly = false;
};

struct CalendarRoom {
    std::array<int, 13> MonthLength{};
    std::array<std::string, 13> MonthName{};
    std::array<std::string, 8> DayName{};
    std::string MonthHeader;
    bool DateReady = false;  // today's date has been taken: the next call shows the dialogue
    double DateBase = 0;
    int WorkDay = 0;
    std::array<int, 11> DateParts{};
    std::string WorkDateText;
};

// How a pick list was left without a choice: by typing A, or by Esc.
enum class PickAbort { None, AnswerA, Esc };

struct PickListRoom {
    int ListSelection = 0;
    std::string ListAnswer;
    PickAbort PickListAbort = PickAbort::None;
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
