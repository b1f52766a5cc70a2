// Options 4 and 5 and choice 1 of option 7: the settings form, the blank removal and the saves.
#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "builders.h"
#include "files/config.h"
#include "fixture.h"
#include "ops/operations.h"
#include "shell/shell.h"
#include "store/config.h"
#include "store/trap.h"
#include "ui/hotkeys.h"

namespace nu::test {
namespace {

namespace b = nu::build;

constexpr const char* Cnf = "NU2-FIG.CNF";
// Compared with the whole of row 9, so the spacing and the second question mark after the bracket
// are part of what is checked.
const std::string Question = "You have a current configuration file.  Overwrite it? <Y/N>?";

using Widths = std::array<size_t, 9>;       // index 1-8: the field widths
using Values = std::array<std::string, 9>;  // index 1-8: what the user types
// The widths of a form filled from a compatible file. Index 0 is a filler in all three tables, so
// that an index equals the field number the form itself uses.
const Widths LoadedWidths = {0, 8, 1, 62, 62, 25, 25, 8, 8};
// With no compatible file read, the name, password and file fields shrink to four characters,
// while the one-character answer and the 62-character paths stay as they are in the other tables.
const Widths UnloadedWidths = {0, 4, 1, 62, 62, 4, 4, 4, 4};
// The widths after ApplyConfigDefaults. They come from the default values and may exceed what the
// file keeps: field 1 takes 24 characters and field 7 takes nine, yet eight of each are saved.
const Widths DefaultWidths = {0, 24, 1, 62, 62, 4, 9, 9, 4};

// The run as start-up leaves it: hot keys on, the configuration read with the silent start-up
// check, then the menu option chosen.
void AfterStartUp(ProgramState& s, int option) {
    s.keys.DedicatedArrowPad = true;
    DefineHotKeys(s);
    // No key is queued yet, so a missing file has to leave ConfigFound false without asking
    // anything; a prompt here would run the keyboard dry. A test that wants a file must write it
    // before calling this helper.
    ReadConfig(s, MissingFile::Silent);
    s.menu.MenuChoice = option;
}

// Adds one key per character to the end of the queue and no Enter, so within the form it is a full
// field, not a key, that moves the editor on.
void Type(ScriptedKeyboard& kb, const std::string& text) {
    for (char c : text) kb.queue.push_back(key::Char(c));
}

// Overwrites every field of the settings form whole, in the order the editor visits them (it
// starts on the last field, and a full field moves on to the next), then F10. Wrong widths
// misalign every later field, so the saved bytes show them.
void FillForm(ScriptedKeyboard& kb, const Widths& w, const Values& v) {
    // Pad supplies the blanks that fill each field: "ha wk" in a field of eight goes out as eight
    // keys, and the ninth lands in the next field. A value must therefore be no longer than its
    // width.
    for (int i : {8, 1, 2, 3, 4, 5, 6, 7}) Type(kb, b::Pad(v[i], w[i]));
    kb.queue.push_back(key::F10);
}

// Directory iteration has no promised order, so callers compare the result with an empty or a
// one-name list; a longer list would have to be sorted first.
std::vector<std::string> HostEntries(const Fixture& f) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(f.dir.path()))
        names.push_back(e.path().filename().string());
    return names;
}

// Values as ReadConfig leaves them for a compatible file.
ConfigRecord LoadedConfig() {
    ConfigRecord c;
    // Passwords and the file name carry blanks up to eight characters and the names up to 25, but
    // the paths carry none; it is LoadSettingsForm that widens them to 62.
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
    // The form's own field number, 1 to 8.
    int field;
    // Copied to FormHasNoPaths, which makes fields 3 and 4 ordinary fields that get no closing
    // backslash.
    bool noPaths;
    // Both are whole field values with their trailing blanks, so comparing them checks the width
    // along with the text.
    std::string before, after;
};

// Each value is squeezed, closed if it is a path, then brought back to its width. "VAN  DYKE"
// loses two inner blanks and ends as seven letters and 18 blanks. A path of 62 P's grows to 63
// with its backslash and is cut to 62, which drops the backslash again; an all-blank path ends as
// a lone backslash.
TEST(RemoveBlanks, RemovesEveryBlankKeepsTheWidthAndClosesPaths) {
    const std::string bs = "\\";
    const BlankCase cases[] = {
        {"last name of two words becomes one", 6, false, b::Pad("VAN  DYKE", 25), b::Pad("VANDYKE", 25)},
        {"password with a blank inside", 1, false, "AB CD   ", "ABCD    "},
        {"leading blanks go too", 5, false, b::Pad("  ANN", 25), b::Pad("ANN", 25)},
        {"A: gets its backslash", 3, false, b::Pad("A:", 62), b::Pad("A:" + bs, 62)},
        {"a closing backslash is not doubled", 4, false, b::Pad("C:\\DIET\\", 62), b::Pad("C:\\DIET\\", 62)},
        {"a blank path is the root", 3, false, std::string(62, ' '), b::Pad(bs, 62)},
        {"blanks inside a path", 4, false, b::Pad(" C:\\ DIET", 62), b::Pad("C:\\DIET\\", 62)},
        {"a full path with its backslash is kept whole", 3, false, std::string(61, 'P') + bs,
         std::string(61, 'P') + bs},
        {"a full path without one is cut back to the field", 4, false, std::string(62, 'P'),
         std::string(62, 'P')},
        {"fields 3 and 4 of a form without paths get no backslash", 3, true, "AB CD   ", "ABCD    "},
        {"other fields never get one", 5, false, b::Pad("A:", 25), b::Pad("A:", 25)},
        {"a blank one-character field stays one blank", 2, false, " ", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        DefineSettingsForm(f.state);
        LoadSettingsForm(f.state);
        f.state.config.FormHasNoPaths = c.noPaths;
        // Set after the load, which would otherwise overwrite it. The width to be kept is that of
        // this value, not the one the load gave: the eight-character password stands in a field
        // that was loaded four wide.
        f.state.form.FormValue[c.field] = c.before;
        RemoveBlanks(f.state);
        EXPECT_EQ(f.state.form.FormValue[c.field], c.after);
    }
}

TEST(RemoveBlanks, ShowsEachValueBeforeCleanUpWithPasswordsMasked) {
    Fixture f;
    f.state.config.Config = LoadedConfig();
    // A blank inside the name makes the shown value differ from the cleaned one, so the test can
    // tell which of the two reached the screen.
    f.state.config.Config.defaultLastName = b::Pad("VAN DYKE", 25);
    DefineSettingsForm(f.state);
    LoadSettingsForm(f.state);
    RemoveBlanks(f.state);

    EXPECT_EQ(f.row(1), "REMOVING BLANKS");
    // Field i is shown on row i + 1, so the masked fields 1 and 7 are on rows 2 and 8.
    EXPECT_EQ(f.row(2),
              "********");  // "OWL     ": one mask per character, blanks included
    EXPECT_EQ(f.row(3), "Y");
    EXPECT_EQ(f.row(4), "C:\\DIET\\FOOD\\");
    EXPECT_EQ(f.row(7), "VAN DYKE");  // before the clean-up
    EXPECT_EQ(f.row(8), "********");
    EXPECT_EQ(f.row(9), "ANN");
    EXPECT_EQ(f.state.form.FormValue[6], b::Pad("VANDYKE", 25));
}

// ---------------------------------------------------------------------------------------------
// Loading and storing the form

TEST(SettingsForm, LoadTakesWidthsFromTheValuesAndFillsEmptyOnes) {
    Fixture f;
    f.state.config.Config = LoadedConfig();
    // Eight characters more than a path field holds, so the load has to cut this value where it
    // pads the others.
    f.state.config.Config.foodPath = std::string(70, 'F');
    DefineSettingsForm(f.state);
    LoadSettingsForm(f.state);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(f.state.form.FormValue[i].size(), LoadedWidths[i]) << "field " << i;
    EXPECT_EQ(f.state.form.FormValue[3], std::string(62, 'F'));
    EXPECT_EQ(f.state.form.FormValue[4], b::Pad("A:\\", 62));

    Fixture empty;  // nothing compatible was read during the run
    // Called without DefineSettingsForm: the widths, the blanks and the "N" all have to come from
    // the load itself.
    LoadSettingsForm(empty.state);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(empty.state.form.FormValue[i].size(), UnloadedWidths[i]) << "field " << i;
    EXPECT_EQ(empty.state.form.FormValue[1], "    ");
    EXPECT_EQ(empty.state.form.FormValue[2], "N");
    EXPECT_EQ(empty.state.form.FormValue[3], std::string(62, ' '));
}

// The first character decides. "YES" is kept as typed, while "NY", a blank or any other listed
// start is replaced by N and seven blanks, so the stored value can be one, three or eight
// characters long.
TEST(SettingsForm, UsePasswordIsYesOnlyForALeadingY) {
    const std::pair<std::string, std::string> cases[] = {{"Y", "Y"},        {"N", "N       "},
                                                         {"X", "N       "}, {" ", "N       "},
                                                         {"YES", "YES"},    {"NY", "N       "}};
    for (const auto& [typed, stored] : cases) {
        Fixture f;
        DefineSettingsForm(f.state);
        LoadSettingsForm(f.state);
        // Typed values go in after the load, which fills this field too.
        f.state.form.FormValue[2] = typed;
        StoreSettingsForm(f.state);
        EXPECT_EQ(f.state.config.Config.passwordRequired, stored) << "typed '" << typed << "'";
    }
}

// ---------------------------------------------------------------------------------------------
// Option 4

struct SaveCase {
    const char* what;
    b::Config start;
    std::string trailer;  // bytes the file holds past record 7
    // Must match what the form gives for this state of the file, because FillForm pads the typed
    // values to these widths.
    Widths widths;
    Values typed;
    b::Config saved;
};

// Runs option 4 from start-up to the saved bytes. The form's widths depend on what start-up could
// read, so the file of an older version needs its own shorter input and its own expected result.
TEST(ChangeSettings, SavesTheTypedValuesFromEveryStateOfTheFile) {
    b::Config current;
    current.masterPassword = "OWL";
    current.foodPath = "A:\\";
    current.peoplePath = "B:\\PEOPLE\\";
    b::Config notConfigured = current;
    notConfigured.notConfigured = true;
    b::Config old = current;
    // A version that does not match makes the file incompatible: its values are not loaded, and
    // the form opens with the unloaded widths although the file exists.
    old.version = "VERSION 1.9";

    b::Config typedAll;  // what the typing below saves when every field is loaded
    typedAll.masterPassword = "HAWK";
    typedAll.passwordRequired = "Y";
    typedAll.foodPath = "C:\\DIET\\FOOD\\";
    typedAll.peoplePath = "C:\\DIET\\";
    typedAll.firstName = "ANNMARIE";
    typedAll.lastName = "VANDYKE";
    typedAll.password = "KEY";
    typedAll.dataFile = "ANN";
    const Values typed = {"",         "ha wk", "y",  "c:\\diet\\food", " C:\\ DIET\\", "ann marie",
                          "van dyke", "key",   "ann"};

    b::Config typedShort = typedAll;  // four-character fields keep only what fits
    typedShort.masterPassword = "WXYZ";
    typedShort.firstName = "ANN";
    typedShort.lastName = "VAN";
    typedShort.password = "PQRS";
    typedShort.dataFile = "ANN";
    const Values typed4 = {"", "wxyz", "y", "c:\\diet\\food", " C:\\ DIET\\", "ann", "van", "pqrs", "ann"};

    const SaveCase cases[] = {
        {"current", current, "", LoadedWidths, typed, typedAll},
        {"current, with bytes past record 7", current, "EXTRA BYTES\r\n", LoadedWidths, typed, typedAll},
        {"marked not configured", notConfigured, "", LoadedWidths, typed, typedAll},
        {"of an older version", old, "", UnloadedWidths, typed4, typedShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.write(Cnf, b::ConfigFile(c.start) + c.trailer);
        AfterStartUp(f.state, 4);
        FillForm(f.keyboard, c.widths, c.typed);
        ChangeSettings(f.state);

        // The expected file has the builder's usual version and no "not configured" mark, so the
        // save must renew both. The trailer shows that bytes past the records survive.
        EXPECT_EQ(f.read(Cnf), b::ConfigFile(c.saved) + c.trailer);
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_TRUE(f.state.config.ConfigFound);
        EXPECT_TRUE(f.state.config.ConfigCurrent);
        EXPECT_EQ(f.state.config.Configured, ConfiguredMark::Configured);
        // Upper-casing is on while the form is open and has to be off again when the option
        // returns.
        EXPECT_FALSE(f.state.form.FormUpperCase);
        // Option 4 closes the configuration, whereas choice 1 of option 7 leaves it open.
        EXPECT_FALSE(f.files.IsOpen());
        // Read back from the file just written, as the other programs will.
        EXPECT_EQ(f.state.config.Config.masterPassword, b::Pad(c.saved.masterPassword, 8));
        EXPECT_EQ(f.state.config.Config.defaultPassword, b::Pad(c.saved.password, 8));
        // Compared without padding: paths come back from the file trimmed, unlike the names and
        // passwords around them.
        EXPECT_EQ(f.state.config.Config.foodPath, c.saved.foodPath);
        EXPECT_EQ(f.state.config.Config.defaultLastName, b::Pad(c.saved.lastName, 25));
    }
}

// A keyboard that lets the user swap disks: the action runs just before the chosen key is handed
// out, as if the disk had been changed while the program waited.
class SwappingKeyboard : public ScriptedKeyboard {
  public:
    // The action runs before the key is returned, when the prompt waiting for that key is already
    // on the screen, so it can inspect the prompt as well as change the files.
    KeyEvent Next() override {
        if (++served == swapAt && swap) swap();
        return ScriptedKeyboard::Next();
    }
    // Keys are counted from 1, since served is raised before the comparison; the initial swapAt of
    // 0 therefore never matches.
    int served = 0, swapAt = 0;
    std::function<void()> swap;
};

TEST(ChangeSettings, MissingAtStartUpSavesOnceTheDiskIsPutIn) {
    Fixture f;
    SwappingKeyboard kb;
    // A state of its own, built on the fixture's screen, files and clock but reading from kb. The
    // test has to use s throughout, because f.state does not read from this keyboard.
    ProgramState s(f.screen, kb, f.files, f.clock, f.process, f.settings);
    AfterStartUp(s, 4);
    ASSERT_FALSE(s.config.ConfigFound);

    const Values typed = {"", "wxyz", "n", "a:", "b:", "ann", "lee", "pqrs", "lee"};
    FillForm(kb, UnloadedWidths, typed);
    b::Config onDisk;
    onDisk.foodPath = "X:\\";
    // Start-up took no key, so the count begins with the form: 145 characters (4+1+62+62+4+4+4+4)
    // and F10 make 146, and the swap comes before key 147.
    kb.swapAt = static_cast<int>(kb.queue.size()) + 1;  // the Enter that answers the disk prompt
    kb.swap = [&] {
        EXPECT_NE(f.dump().find("NU2-FIG.CNF is not on this disk"), std::string::npos) << f.dump();
        f.write(Cnf, b::ConfigFile(onDisk));
    };
    kb.queue.push_back(key::Enter);
    ChangeSettings(s);

    b::Config saved;
    saved.masterPassword = "WXYZ";
    saved.passwordRequired = "N";
    saved.foodPath = "A:\\";
    saved.peoplePath = "B:\\";
    saved.firstName = "ANN";
    saved.lastName = "LEE";
    saved.password = "PQRS";
    saved.dataFile = "LEE";
    EXPECT_EQ(f.read(Cnf), b::ConfigFile(saved));
    EXPECT_TRUE(s.config.ConfigFound);
    EXPECT_EQ(s.config.Configured, ConfiguredMark::Configured);
    EXPECT_EQ(s.config.Config.masterPassword, "WXYZ    ");  // four typed characters and four blanks
    EXPECT_EQ(s.config.Config.defaultPassword, "PQRS    ");
}

TEST(ChangeSettings, GivingUpTheDiskPromptSavesNothing) {
    Fixture f;
    AfterStartUp(f.state, 4);
    f.keys({key::F10, "x", "z"});  // finish the form, give up the disk prompt, read the notice
    ChangeSettings(f.state);

    EXPECT_FALSE(f.exists(Cnf));
    // Stronger than the check above: a temporary or half-written file under another name would
    // fail here.
    EXPECT_TRUE(HostEntries(f).empty());
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_NE(f.dump().find("the settings were not saved"), std::string::npos) << f.dump();
    EXPECT_FALSE(f.state.config.ConfigFound);
    EXPECT_FALSE(f.files.IsOpen());
}

// The save fails once while writing and once while flushing to disk. In both cases the run ends
// with an error status and the earlier file, trailing bytes included, is still there.
TEST(ChangeSettings, AFailedSaveLeavesTheOldFileAsItWas) {
    const std::pair<FileOp, int> faults[] = {{FileOp::Write, ENOSPC}, {FileOp::Sync, EIO}};
    for (const auto& [op, err] : faults) {
        SCOPED_TRACE(err);
        Fixture f;
        b::Config c;
        c.masterPassword = "OWL";
        const std::string before = b::ConfigFile(c) + "EXTRA";
        f.write(Cnf, before);
        AfterStartUp(f.state, 4);
        // The form starts on its last field, so this changes the default person's file name and
        // not the master password. The new contents thus differ from the old, and an overwritten
        // file would be noticed.
        f.keys({"hawk", key::F10});
        // Set after start-up, so that the fault meets the save and not the preparation.
        f.files.InjectFault(op, err);
        ProgramExit e = ExpectExit([&] { ChangeSettings(f.state); });
        EXPECT_NE(e.status, 0);
        EXPECT_EQ(f.read(Cnf), before);
        // No temporary file may remain beside the configuration after the failure.
        EXPECT_EQ(HostEntries(f), std::vector<std::string>{Cnf});
    }
}

TEST(ChangeSettings, ShowsTheLoadedValuesWithPasswordsMasked) {
    Fixture f;
    b::Config c;
    c.masterPassword = "OWL";
    c.peoplePath = "B:\\PEOPLE\\";
    f.write(Cnf, b::ConfigFile(c));
    AfterStartUp(f.state, 4);
    // With no keys queued, the first wait for input throws, which leaves the form on the screen
    // and in the state to be examined below.
    EXPECT_THROW(ChangeSettings(f.state), KeysExhausted);  // stops inside the form

    const std::pair<std::string, std::string> rows[] = {
        {"MASTER PASSWORD ", "********"},
        {"Use Password? YN", "N"},
        {"Path to Food", b::Pad("A:\\", 62)},
        {"Path to People", b::Pad("B:\\PEOPLE\\", 62)},
        {"Default Person", b::Pad("DEMO", 25)},
        {"  Last Name", b::Pad("NSTRATION", 25)},
        {"  Password", "********"},
        {"  File", b::Pad("DEMO", 8)},
    };
    for (int i = 1; i <= 8; ++i) {
        const auto& [label, value] = rows[i - 1];
        EXPECT_EQ(f.text(i, 1, static_cast<int>(label.size())), label) << "row " << i;
        // Labels take columns 1 to 16 and the value starts at 17 between two bars, hence the + 2.
        // A path of 62 with its bars takes 64 columns and ends exactly at column 80.
        EXPECT_EQ(f.text(i, 17, static_cast<int>(value.size()) + 2), "|" + value + "|") << "row " << i;
    }
    EXPECT_TRUE(f.state.form.FormUpperCase);
    EXPECT_EQ(f.state.form.FormValue[1], "OWL     ");  // masked on screen only
}

TEST(ChangeSettings, TheMenuShowsTheConfiguredStateAtOnce) {
    Fixture f;
    b::Config c;
    c.notConfigured = true;
    f.write(Cnf, b::ConfigFile(c));
    AfterStartUp(f.state, 4);
    // F10 alone is enough: saving the form unchanged still clears the "not configured" mark.
    f.keys({key::F10});
    ChangeSettings(f.state);
    DrawMainMenu(f.state);
    EXPECT_EQ(f.row(5), "Configuration file available") << f.dump();
    EXPECT_EQ(f.state.menu.MenuCursor, 1);  // no longer sent to option 4
    // The gate takes the choice from the state, so it has to be set before the call.
    f.state.menu.MenuChoice = 5;
    EXPECT_FALSE(ConfigurationGateRefuses(f.state));
}

TEST(ChangeSettings, AFullPathIsKeptWhole) {
    Fixture f;
    f.write(Cnf, b::ConfigFile({}));
    AfterStartUp(f.state, 4);
    // Three characters, 58 D's and the closing backslash fill the field exactly, so neither the
    // clean-up nor the save has any room to add or reason to cut.
    const std::string path = "C:\\" + std::string(58, 'D') + "\\";  // 62 characters
    f.keys({key::Enter, key::Enter, key::Enter, path, key::F10});   // field 8, 1, 2, then all of 3
    ChangeSettings(f.state);
    // Two records of 68 bytes come before the food path, so it occupies offsets 136 to 197.
    EXPECT_EQ(f.read(Cnf).substr(2 * 68, 62), path);
    EXPECT_EQ(f.state.config.Config.foodPath, path);
}

// ---------------------------------------------------------------------------------------------
// Option 5

TEST(SaveConfigToPrimaryDrive, AsksForTheDiskThenWaitsForALine) {
    Fixture f;
    // No Enter is queued: the text is echoed after the prompt, and the wait for the next key ends
    // the test.
    f.keys({"abc"});
    EXPECT_THROW(SaveConfigToPrimaryDrive(f.state), KeysExhausted);
    EXPECT_EQ(f.row(4), "Put disk that you want an updated configuration file stored on");
    EXPECT_EQ(f.row(5), " in the primary drive and press 'RETURN'  ? abc");
    EXPECT_FALSE(f.exists(Cnf));  // nothing is written before Enter
}

TEST(SaveConfigToPrimaryDrive, WritesWhatIsHeldOnADiskWithoutAFile) {
    Fixture f;
    // The state is filled by hand and no file is read, so what gets written can come from memory
    // alone.
    f.state.config.Config = LoadedConfig();
    // Seventy characters in all; the 62 that fit are the three of the drive and 59 P's, as
    // expected below.
    f.state.config.Config.peoplePath = "C:\\" + std::string(67, 'P');  // cut on writing
    f.state.config.ConfigFound = f.state.config.ConfigCurrent = true;
    f.state.config.Configured = ConfiguredMark::Configured;
    // What is typed before Enter has no effect on the save; the line just has to be finished.
    f.keys({"x", key::Enter});
    SaveConfigToPrimaryDrive(f.state);

    b::Config saved;
    saved.masterPassword = "OWL";
    saved.passwordRequired = "Y";
    saved.foodPath = "C:\\DIET\\FOOD\\";
    saved.peoplePath = "C:\\" + std::string(59, 'P');
    saved.firstName = "ANN";
    saved.lastName = "SMITH";
    saved.password = "KEY";
    saved.dataFile = "ANN";
    EXPECT_EQ(f.read(Cnf), b::ConfigFile(saved));
    EXPECT_EQ(f.row(4), "");  // cleared on the way out
    EXPECT_FALSE(f.files.IsOpen());
    EXPECT_TRUE(f.state.config.ConfigFound && f.state.config.ConfigCurrent &&
                f.state.config.Configured == ConfiguredMark::Configured);
}

// ---------------------------------------------------------------------------------------------
// Option 7, choice 1

// Option 7 chosen from the menu with the file given; the submenu's choice 1 is queued.
void ToNewConfiguration(Fixture& f, const std::string& fileBytes) {
    f.write(Cnf, fileBytes);
    AfterStartUp(f.state, 7);
    // Further calls to keys add to the queue, so each test's own answers follow this one.
    f.keys({"1"});
}

TEST(NewConfiguration, AnyAnswerButYesChangesNothing) {
    // Enter alone counts as a refusal, just like "n".
    for (const KeyItem& answer : {KeyItem{"n"}, KeyItem{key::Enter}}) {
        Fixture f;
        const std::string before = b::ConfigFile({}) + "EXTRA";
        ToNewConfiguration(f, before);
        f.keys({"q", answer});  // "q" is not an answer and is ignored
        NewFilesMenu(f.state);
        EXPECT_EQ(f.row(9), Question);
        EXPECT_EQ(f.read(Cnf), before);
        // Both keys are used up, so "q" was read and passed over and the next key was the one that
        // settled the question.
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

TEST(NewConfiguration, SavesTheDefaultsWithTheReservedRecords) {
    Fixture f;
    ToNewConfiguration(f, b::ConfigFile({}));
    // F10 at once accepts the form as the defaults filled it.
    f.keys({"y", key::F10});
    NewFilesMenu(f.state);

    b::Config saved;  // the builder's defaults are the demonstration person
    saved.masterPassword = "MAGPIE";
    saved.password = "WREN";
    saved.foodPath = saved.peoplePath = "A:\\";
    // A new configuration fills each of the three reserved values with 62 A's, so the expected
    // file must set them.
    saved.reserved5 = saved.reserved6 = saved.reserved7 = std::string(62, 'A');
    EXPECT_EQ(f.read(Cnf), b::ConfigFile(saved));
    EXPECT_EQ(f.state.config.Config.masterPassword, "MAGPIE  ");
    EXPECT_TRUE(f.state.config.ConfigFound && f.state.config.ConfigCurrent &&
                f.state.config.Configured == ConfiguredMark::Configured);
    EXPECT_TRUE(f.files.IsOpen());  // the configuration stays open after a new one
}

TEST(NewConfiguration, FieldsAreAsWideAsTheDefaults) {
    Fixture f;
    ToNewConfiguration(f, b::ConfigFile({}) + "EXTRA");
    f.keys({"y"});
    const Values typed = {
        "", "abcdefghijklmnopqrstuvwx", "Y", "c:\\food\\", "d:", "anne", "lancaster", "ninechars", "anne"};
    // These keys go behind the "1" and "y" already queued, so the form is reached before the first
    // of them is read.
    FillForm(f.keyboard, DefaultWidths, typed);
    NewFilesMenu(f.state);

    b::Config saved;
    saved.masterPassword = "ABCDEFGH";  // eight of the twenty-four reach the file
    saved.passwordRequired = "Y";
    saved.foodPath = "C:\\FOOD\\";
    saved.peoplePath = "D:\\";
    saved.firstName = "ANNE";
    saved.lastName = "LANCASTER";
    // The nine letters of "ninechars" fill the field, and the last one is dropped on saving.
    saved.password = "NINECHAR";
    saved.dataFile = "ANNE";
    saved.reserved5 = saved.reserved6 = saved.reserved7 = std::string(62, 'A');
    EXPECT_EQ(f.read(Cnf), b::ConfigFile(saved) + "EXTRA");
    EXPECT_TRUE(f.keyboard.queue.empty());
}

TEST(NewConfiguration, CreatesTheFileWhenItHasGone) {
    Fixture f;
    ToNewConfiguration(f, b::ConfigFile({}));
    // Removed after start-up has read it, so the state still says a file was found: the overwrite
    // question is asked and needs its "y", and the save then has to create the file.
    std::filesystem::remove(f.host(Cnf));
    f.keys({"y", key::F10});
    NewFilesMenu(f.state);
    b::Config saved;
    saved.masterPassword = "MAGPIE";
    saved.password = "WREN";
    saved.reserved5 = saved.reserved6 = saved.reserved7 = std::string(62, 'A');
    EXPECT_EQ(f.read(Cnf), b::ConfigFile(saved));
}

// ---------------------------------------------------------------------------------------------
// The widths each state of the run gives the form

TEST(SettingsForm, WidthsFollowWhatWasRead) {
    b::Config old;
    old.version = "VERSION 1.9";
    b::Config marked;
    marked.notConfigured = true;
    struct WidthCase {
        const char* what;
        // An empty text would still create a file, so a missing one needs a value of its own.
        std::optional<std::string> file;  // none: no file at start-up
        Widths widths;
    };
    const WidthCase cases[] = {
        {"missing", std::nullopt, UnloadedWidths},
        {"old", b::ConfigFile(old), UnloadedWidths},
        {"not configured", b::ConfigFile(marked), LoadedWidths},
        {"current", b::ConfigFile({}), LoadedWidths},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.file) f.write(Cnf, *c.file);
        AfterStartUp(f.state, 4);
        DefineSettingsForm(f.state);
        LoadSettingsForm(f.state);
        for (int i = 1; i <= 8; ++i)
            EXPECT_EQ(f.state.form.FormValue[i].size(), c.widths[i]) << "field " << i;
    }
    Fixture f;  // a new configuration
    // No file is involved here: the load measures the default values themselves, which gives the
    // third set of widths.
    ApplyConfigDefaults(f.state);
    LoadSettingsForm(f.state);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(f.state.form.FormValue[i].size(), DefaultWidths[i]) << "default field " << i;
}

}  // namespace
}  // namespace nu::test
