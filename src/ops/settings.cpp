// Options 4 and 5 and choice 1 of option 7: the settings form, its clean-up and the saves of the
// configuration file.
#include <algorithm>
#include <cerrno>

#include "colours.h"
#include "files/config.h"
#include "ops/backup.h"
#include "ops/operations.h"
#include "store/config.h"
#include "store/trap.h"
#include "text.h"
#include "ui/form.h"
#include "ui/waits.h"

namespace nu {

namespace {

constexpr int SettingsFieldCount = 8;

const char* const OtherSettingsQuestion =
    "NU2-FIG.CNF on this disk holds other settings.  Overwrite it? <Y/N>";
const char* const ChangedBeforeTheOption =
    "is not the file this run read: it was changed, or another disk was put in, before option 4 "
    "started; nothing was changed";
const char* const ChangedWhileTheFormWasOpen =
    "was saved by another copy of the program (or another program) while the settings form was open; "
    "nothing was changed";
constexpr size_t PathFieldWidth = 62;

const char* const SettingsLabels[SettingsFieldCount + 1] = {
    "",
    "MASTER PASSWORD ",
    "Use Password? YN",
    "Path to Food",
    "Path to People",
    "Default Person",
    "  Last Name",
    "  Password",
    "  File",
};

// Edit, clean up and save, from a form already defined and loaded. Shared by option 4 and the new
// configuration; false when no configuration file could be found, so nothing was saved. asRead:
// the file as it was when the form was filled; the save is refused if another copy changed it.
bool EditAndSaveSettings(ProgramState& s, MissingFile missing, const std::optional<std::string>& asRead) {
    s.form.FormUpperCase = true;
    s.form.FormValueColumn = 18;
    EditForm(s);
    s.form.FormUpperCase = false;
    RemoveBlanks(s);

    s.files.Close();
    ReadConfig(s, missing);
    if (!s.config.ConfigFound) {
        // The user gave up looking for the file: there is nothing to save into, and creating a
        // configuration somewhere the user did not choose would be worse than saving nothing.
        s.screen.Color(colour::White, colour::Black);
        s.screen.Cls();
        s.screen.Locate(10, 5);
        s.screen.Print(std::string(ConfigFileName) + " was not found: the settings were not saved.", LineEnd);
        s.screen.Print("", LineEnd);
        PressAnyKey(s);
        return false;
    }
    StoreSettingsForm(s);
    WriteConfig(s, missing, asRead);
    s.config.Configured = ConfiguredMark::Configured;
    ReadConfig(s, missing);
    return true;
}

}  // namespace

void DefineSettingsForm(ProgramState& s) {
    s.form.FormFieldCount = SettingsFieldCount;
    for (int i = 1; i <= SettingsFieldCount; ++i) {
        s.form.FormLabel[i] = SettingsLabels[i];
        s.form.FormMasked[i] = (i == 1 || i == 7);
    }
}

void LoadSettingsForm(ProgramState& s) {
    const ConfigRecord& c = s.config.Config;
    s.form.FormValue[1] = c.masterPassword;
    s.form.FormValue[2] = c.passwordRequired.empty() ? PasswordsOff : c.passwordRequired;
    s.form.FormValue[3] = PadTo(c.foodPath, PathFieldWidth);
    s.form.FormValue[4] = PadTo(c.peoplePath, PathFieldWidth);
    s.form.FormValue[5] = c.defaultFirstName;
    s.form.FormValue[6] = c.defaultLastName;
    s.form.FormValue[7] = c.defaultPassword;
    s.form.FormValue[8] = c.defaultDataFile;
    // The editor takes each width from its value, so an empty one would leave nothing to type in.
    for (int i = 1; i <= SettingsFieldCount; ++i)
        if (s.form.FormValue[i].empty()) s.form.FormValue[i] = "    ";
}

void StoreSettingsForm(ProgramState& s) {
    ConfigRecord& c = s.config.Config;
    c.masterPassword = s.form.FormValue[1];
    c.passwordRequired = (!s.form.FormValue[2].empty() && s.form.FormValue[2][0] == PasswordsOn[0])
                             ? s.form.FormValue[2]
                             : PadTo(PasswordsOff, 8);
    c.foodPath = s.form.FormValue[3];
    c.peoplePath = s.form.FormValue[4];
    c.defaultFirstName = s.form.FormValue[5];
    c.defaultLastName = s.form.FormValue[6];
    c.defaultPassword = s.form.FormValue[7];
    c.defaultDataFile = s.form.FormValue[8];
}

void RemoveBlanks(ProgramState& s) {
    s.screen.Cls();
    s.screen.Locate(1, 1);
    s.screen.Print("REMOVING BLANKS", LineEnd);
    for (int i = 1; i <= s.form.FormFieldCount; ++i) {
        std::string& value = s.form.FormValue[i];
        s.screen.Print(s.form.FormMasked[i] ? std::string(value.size(), MaskCharacter) : value, LineEnd);
        size_t width = value.size();
        value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
        // Other programs form file names by appending to the paths, so they must end in "\".
        if (!s.config.FormHasNoPaths && (i == 3 || i == 4) && (value.empty() || value.back() != '\\'))
            value += '\\';
        value = PadTo(value, width);
    }
}

void ChangeSettings(ProgramState& s) {
    DefineSettingsForm(s);
    LoadSettingsForm(s);
    // The form shows Config, so the save stands on the file Config was read from. Whether the file
    // already differs now tells the user which change the refused save met.
    const std::optional<std::string> asRead = s.config.ConfigAsRead;
    const bool changedBefore = asRead && ConfigNow(s) != asRead;
    try {
        EditAndSaveSettings(s, MissingFile::Ask, asRead);
    } catch (OperationRefused& refused) {
        if (refused.result.hostErrno == ESTALE)
            refused.result.detail = changedBefore ? ChangedBeforeTheOption : ChangedWhileTheFormWasOpen;
        throw;
    }
    s.files.Close();
}

void SaveConfigToPrimaryDrive(ProgramState& s) {
    s.screen.Cls();
    s.screen.Locate(4, 1);
    s.screen.Print("Put disk that you want an updated configuration file stored on", LineEnd);
    s.screen.Print(" in the primary drive and press 'RETURN'  ");
    s.screen.Print("? ");
    LineInput(s);  // only a pause to change disks; what was typed does not matter
    // The disk now in the drive is the user's choice: it gets the settings held in memory. Only a
    // configuration there that this run did not read (another disk's) is overwritten on a yes.
    for (;;) {
        std::string onDisk;
        Reach reach = Reach::Found;
        const bool there = Trapped(
            s, ConfigScope(MissingFile::Silent), [&] { return s.files.ReadWhole(ConfigFileName, onDisk); },
            &reach);
        if (!there && reach != Reach::FileNotFound) break;  // the user gave up on the drive
        const std::optional<std::string> found = there ? std::optional<std::string>(onDisk) : std::nullopt;
        const bool others = found && found != s.config.ConfigAsRead;
        std::vector<std::string> kept;
        if (others) {
            s.screen.Locate(7, 1);
            s.screen.Print(OtherSettingsQuestion);
            AskYesNo(s);
            if (!s.prompt.YesNoAnswer) break;
            if (!KeepBackups(s, {ConfigFileName}, &kept)) return;  // it has said that nothing was changed
        }
        // A disk swapped or a file changed between the look and the save is looked at again.
        const SaveOnto saved = WriteConfigOnto(s, found);
        if (saved == SaveOnto::Saved && others)
            SayWhatWasDone(s, "Other settings on this disk overwritten", {ConfigFileName}, kept);
        if (saved != SaveOnto::DiskChanged) break;
        s.screen.Cls();
    }
    s.files.Close();
    s.screen.Cls();
}

void NewConfiguration(ProgramState& s) {
    s.screen.Locate(std::min(s.screen.Row() + 1, TextScreen::Rows), 1);
    s.screen.Print("You have a current configuration file.  Overwrite it? <Y/N>?");
    AskYesNo(s);
    if (!s.prompt.YesNoAnswer) return;
    std::vector<std::string> kept;
    if (!KeepBackups(s, {ConfigFileName}, &kept)) return;

    s.files.Close();
    // The save reads the configuration back first: one that has gone since the question is made
    // again, empty, as opening it always made it. One there is left for the save to replace.
    Trapped(s, ConfigScope(MissingFile::Silent), [&] {
        FileResult r = s.files.CreateWhole(ConfigFileName, "");
        return r.hostErrno == EEXIST ? FileResult{} : r;
    });
    s.files.Close();
    // What the user chose to overwrite; a change another copy makes while the form is open is not.
    const std::optional<std::string> filled = ConfigNow(s);

    s.screen.Cls();
    ApplyConfigDefaults(s);
    DefineSettingsForm(s);
    LoadSettingsForm(s);
    if (EditAndSaveSettings(s, MissingFile::Silent, filled))
        SayWhatWasDone(s, "New configuration saved", {ConfigFileName}, kept);
}

}  // namespace nu
