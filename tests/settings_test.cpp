// Options 4 and 5 and choice 1 of option 7: the settings form, the blank removal and the saves.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "builders.h"
#include "files/config.h"
#include "fixture.h"
#include "ops/operations.h"
#include "shell/hotkeys.h"

namespace nu::test {
namespace {

namespace b = nu::build;

constexpr const char* Cnf = "NU2-FIG.CNF";
const std::string Question = "You have a current configuration file.  Overwrite it? <Y/N>?";

using Widths = std::array<size_t, 9>;       // index 1-8: the field widths
using Values = std::array<std::string, 9>;  // index 1-8: what the user types
const Widths LoadedWidths = {0, 8, 1, 62, 62, 25, 25, 8, 8};
const Widths UnloadedWidths = {0, 4, 1, 62, 62, 4, 4, 4, 4};

// The run as start-up leaves it: hot keys on, the configuration read with the silent start-up
// check, then the menu option chosen.
void AfterStartUp(ProgramState& s, int option) {
    s.DedicatedArrowPad = "Y";
    DefineHotKeys(s);
    s.MenuChoice = 1;
    ReadConfig(s);
    s.MenuChoice = option;
}

// Values as ReadConfig leaves them for a compatible file.
ConfigRecord LoadedConfig() {
    ConfigRecord c;
    c.masterPassword = "OWL     ";
    c.passwordRequired = "Y";
    c.foodPath = "C:\\DIET\\FOOD\\";
    c.peoplePath = "A:\\";
    c.defaultFirstName = b::Pad("ANN", 25);
    c.defaultLastName = b::Pad("SMITH", 25);
    c.defaultPassword = "KEY     ";
    c.defaultDataFile = "ANN     ";
    return c;
}

// ---------------------------------------------------------------------------------------------
// The blank removal

struct BlankCase {
    const char* what;
    int field;
    std::string noPaths;
    std::string before, after;
};

TEST(RemoveBlanks, RemovesEveryBlankKeepsTheWidthAndClosesPaths) {
    const std::string bs = "\\";
    const BlankCase cases[] = {
        {"last name of two words becomes one", 6, "N", b::Pad("VAN  DYKE", 25), b::Pad("VANDYKE", 25)},
        {"password with a blank inside", 1, "N", "AB CD   ", "ABCD    "},
        {"leading blanks go too", 5, "N", b::Pad("  ANN", 25), b::Pad("ANN", 25)},
        {"A: gets its backslash", 3, "N", b::Pad("A:", 62), b::Pad("A:" + bs, 62)},
        {"a closing backslash is not doubled", 4, "N", b::Pad("C:\\DIET\\", 62), b::Pad("C:\\DIET\\", 62)},
        {"a blank path is the root", 3, "N", std::string(62, ' '), b::Pad(bs, 62)},
        {"blanks inside a path", 4, "N", b::Pad(" C:\\ DIET", 62), b::Pad("C:\\DIET\\", 62)},
        {"a full path with its backslash is kept whole", 3, "N", std::string(61, 'P') + bs,
         std::string(61, 'P') + bs},
        {"a full path without one is cut back to the field", 4, "N", std::string(62, 'P'),
         std::string(62, 'P')},
        {"fields 3 and 4 of a form without paths get no backslash", 3, "Y", "AB CD   ", "ABCD    "},
        {"other fields never get one", 5, "N", b::Pad("A:", 25), b::Pad("A:", 25)},
        {"a blank one-character field stays one blank", 2, "N", " ", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        DefineSettingsForm(f.state);
        LoadSettingsForm(f.state);
        f.state.FormHasNoPaths = c.noPaths;
        f.state.FormValue[c.field] = c.before;
        RemoveBlanks(f.state);
        EXPECT_EQ(f.state.FormValue[c.field], c.after);
    }
}

TEST(RemoveBlanks, ShowsEachValueBeforeCleanUpWithPasswordsMasked) {
    Fixture f;
    f.state.Config = LoadedConfig();
    f.state.Config.defaultLastName = b::Pad("VAN DYKE", 25);
    DefineSettingsForm(f.state);
    LoadSettingsForm(f.state);
    f.state.EntryNumericOnly = 0;
    f.state.EntryStopWhenFull = 1;
    f.state.EntryMaxLength = 25;
    RemoveBlanks(f.state);

    EXPECT_EQ(f.row(1), "REMOVING BLANKS");
    EXPECT_EQ(f.row(2), "********");  // "OWL     ": one mask per character, blanks included
    EXPECT_EQ(f.row(3), "Y");
    EXPECT_EQ(f.row(4), "C:\\DIET\\FOOD\\");
    EXPECT_EQ(f.row(7), "VAN DYKE");  // before the clean-up
    EXPECT_EQ(f.row(8), "********");
    EXPECT_EQ(f.row(9), "ANN");
    EXPECT_EQ(f.state.FormValue[6], b::Pad("VANDYKE", 25));
    // The pick list that may follow reads numbers of up to 8 digits.
    EXPECT_EQ(f.state.EntryNumericOnly, 1);
    EXPECT_EQ(f.state.EntryStopWhenFull, 0);
    EXPECT_EQ(f.state.EntryMaxLength, 8);
}

// ---------------------------------------------------------------------------------------------
// Loading and storing the form

TEST(SettingsForm, LoadTakesWidthsFromTheValuesAndFillsEmptyOnes) {
    Fixture f;
    f.state.Config = LoadedConfig();
    f.state.Config.foodPath = std::string(70, 'F');
    DefineSettingsForm(f.state);
    LoadSettingsForm(f.state);
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(f.state.FormValue[i].size(), LoadedWidths[i]) << "field " << i;
    EXPECT_EQ(f.state.FormValue[3], std::string(62, 'F'));
    EXPECT_EQ(f.state.FormValue[4], b::Pad("A:\\", 62));

    Fixture empty;  // nothing compatible was read during the run
    LoadSettingsForm(empty.state);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(empty.state.FormValue[i].size(), UnloadedWidths[i]) << "field " << i;
    EXPECT_EQ(empty.state.FormValue[1], "    ");
    EXPECT_EQ(empty.state.FormValue[2], "N");
    EXPECT_EQ(empty.state.FormValue[3], std::string(62, ' '));
}

TEST(SettingsForm, UsePasswordIsYesOnlyForALeadingY) {
    const std::pair<std::string, std::string> cases[] = {{"Y", "Y"},        {"N", "N       "},
                                                         {"X", "N       "}, {" ", "N       "},
                                                         {"YES", "YES"},    {"NY", "N       "}};
    for (const auto& [typed, stored] : cases) {
        Fixture f;
        DefineSettingsForm(f.state);
        LoadSettingsForm(f.state);
        f.state.FormValue[2] = typed;
        StoreSettingsForm(f.state);
        EXPECT_EQ(f.state.Config.passwordRequired, stored) << "typed '" << typed << "'";
    }
}

// ---------------------------------------------------------------------------------------------
// Option 5

TEST(SaveConfigToPrimaryDrive, AsksForTheDiskThenWaitsForALine) {
    Fixture f;
    f.keys({"abc"});
    EXPECT_THROW(SaveConfigToPrimaryDrive(f.state), KeysExhausted);
    EXPECT_EQ(f.row(4), "Put disk that you want an updated configuration file stored on");
    EXPECT_EQ(f.row(5), " in the primary drive and press 'RETURN'  ? abc");
    EXPECT_FALSE(f.exists(Cnf));  // nothing is written before Enter
}

// ---------------------------------------------------------------------------------------------
// Option 7, choice 1

// The option 7 submenu as it stands when choice 1 has been pressed.
void AtSubmenu(Fixture& f, const std::string& fileBytes) {
    f.write(Cnf, fileBytes);
    AfterStartUp(f.state, 7);
    f.state.SubmenuChoice = 1;
    f.screen.Locate(8, 27);  // behind " PRESS ANY KEY"
}

TEST(NewConfiguration, AnyAnswerButYesChangesNothing) {
    for (const KeyItem& answer : {KeyItem{"n"}, KeyItem{key::Enter}}) {
        Fixture f;
        const std::string before = b::ConfigFile({}) + "EXTRA";
        AtSubmenu(f, before);
        f.keys({"q", answer});  // "q" is not an answer and is ignored
        NewConfiguration(f.state);
        EXPECT_EQ(f.row(9), Question);
        EXPECT_EQ(f.read(Cnf), before);
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

// ---------------------------------------------------------------------------------------------
// The widths each state of the run gives the form

}  // namespace
}  // namespace nu::test
