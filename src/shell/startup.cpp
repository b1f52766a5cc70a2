/*
 * Prepares a run up to the point where the main menu can be drawn: keyboard and hot keys,
 * configuration, labels, date, menu texts and, last, the master password. The order matters, as
 * later steps use what earlier ones left in ProgramState. A refused configuration read or a third
 * wrong password ends the run here, while a missing or outdated configuration is only noted and
 * left to the menu.
 */
#include "colours.h"
#include "files/config.h"
#include "files/person_data.h"
#include "ops/backup.h"
#include "platform/disk/mount_type.h"
#include "shell/shell.h"
#include "store/config.h"
#include "store/person_data.h"
#include "store/trap.h"
#include "text.h"
#include "ui/date_entry.h"
#include "ui/hotkeys.h"
#include "ui/notice.h"
#include "ui/waits.h"

namespace nu {

namespace {

const char* const Credits = "Diet and nutrition records for the NUTRONA suite";

// The index is the option number and the menu row less 7. Each option keeps its digit as the
// fourth character, because the menu prints a green one over it at column 4.
const std::array<std::string, 10> Lines = {
    "What would you like to do?",
    "   1 - Change data (name, password, set data file to zero)",
    "   2 - Remove a person from the Personnel directory",
    "   3 - Remove a food category from the Food directory",
    "   4 - Change NUTRONA settings (location of data files, password, etc)",
    "   5 - Save current information on data files on a disk in primary drive!",
    "   6 - Display data files",
    "   7 - Start a new Configuration file, Personnel Directory, or Food Directory",
    "   8 - Select the initial person to enter data on",
    "   9 - Return to Central Menu ",
};

// Blanks the row first, or the 10 last characters of "Checking Configuration File" would stay
// behind "Reading variables". The cursor is left just after the text.
void StatusRow(ProgramState& s, const std::string& text) {
    s.screen.Locate(24, 1);
    s.screen.Print(std::string(79, ' '));
    s.screen.Locate(24, 1);
    s.screen.Print(text);
}

}  // namespace

void StartUp(ProgramState& s) {
    s.menu.CentralMenuProgram = "NUTR.EXE";
    ReadCalendarTables(s);
    ReadLockKeys(s);
    // An enhanced keyboard starts on its dedicated arrow pad; F2 switches to the numeric pad.
    s.keys.DedicatedArrowPad = s.keys.EnhancedKeyboard;
    // Comes after the choice of arrow pad, because the padState that marks an arrow key differs
    // between the two pads.
    DefineHotKeys(s);
    // Before the first read: a read may finish a change a cut broke off, and that is a change too.
    if (const std::string note = FuseFatNote(s.settings, s.files.HostPath(ConfigFileName)); !note.empty()) {
        s.screen.Color(colour::White, colour::Black);
        s.screen.Cls();
        ShowNotice(s, {note});
        s.screen.Cls();
    }
    StatusRow(s, "Checking Configuration File");
    s.menu.ProgramVersion = "VERSION 2.3A";
    // A missing configuration file is reported by the menu, not by a disk dialogue; one that cannot
    // be read safely leaves no run to go on with.
    try {
        ReadConfig(s, MissingFile::Silent);
    } catch (const OperationRefused& refused) {
        FatalFileError(refused.result);
    }
    SettleEveryFolder(s);
    StatusRow(s, "Reading variables");
    s.menu.WorkingFirstName = "NO ONE SELECTED";
    s.menu.WorkingLastName = "";
    // Continues on the status row, right after "Reading variables", hence the leading blank.
    if (!s.config.ConfigFound) s.screen.Print(" no Configuration file", LineEnd);
    if (!s.config.ConfigCurrent) s.screen.Print(" Configuration file is non current version", LineEnd);
    LoadItemLabels(s);
    // DateReady is still false at this first call, so today's date is taken without the dialogue.
    EnterDate(s, s.calendar.WorkDay, s.calendar.DateParts, "CONVERT", s.calendar.WorkDateText);
    s.menu.CurrentDateText = s.calendar.WorkDateText;
    s.menu.LastDay = s.calendar.WorkDay;
    s.menu.TitleLine = "NUTRONA " + s.menu.ProgramVersion;
    s.menu.CreditsLine = Credits;
    s.menu.MenuLines = Lines;
    CheckMasterPassword(s);
}

// Without a configuration that is found, current and configured there is no password to hold the
// user to, so the check is skipped.
void CheckMasterPassword(ProgramState& s) {
    if (!s.config.ConfigFound || !s.config.ConfigCurrent || s.config.Configured != ConfiguredMark::Configured)
        return;
    if (!PasswordsRequired(s.config.Config)) return;
    // Trailing blanks are cut on both sides of the comparison, so a stored "ABC     " matches a
    // typed "ABC".
    std::string expected = TrimRight(s.config.Config.masterPassword);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        s.screen.Color(colour::White, colour::Black);
        s.screen.Cls();
        s.screen.Locate(10, 20);
        s.screen.Print("Master password: ");
        if (attempt > 1) {
            s.screen.Locate(12, 20);
            s.screen.Print("Wrong password, please try again");
            // Puts the cursor back behind the prompt, which starts at column 20 and is 17
            // characters long.
            s.screen.Locate(10, 37);
        }
        if (TrimRight(MaskedLineInput(s, 8)) == expected) {
            s.screen.Cls();
            return;
        }
    }
    s.screen.Cls();
    throw ProgramExit{1, "wrong master password given three times"};
}

}  // namespace nu
