/*
 * Turns `key = value` text into Settings, and reads that text from a data folder or from the
 * user's own configuration folder. ParseSettings cuts the text into lines, TakeLine splits and
 * recognises one, and a setter checks the value and stores it. A setter's complaint travels back
 * up as `problem`, and ParseSettings puts the file name and line number before it.
 * LoadUserSettings overwrites the backup choice in `out`, so it has to run before LoadSettings on
 * the same Settings if the data folder's choice is to win.
 */
#include "files/settings_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/disk/beneath.h"
#include "platform/disk/dos_path.h"
#include "platform/disk/host_dirs.h"

namespace nu {

namespace {

// Wider values would not fit the settings form beside its labels.
constexpr size_t MaxPasswordLength = 62;

// The result is a view into the caller's text and lasts only as long as that text does. Only
// blanks and tabs go; a CR stays.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is required: toupper is undefined for the negative values a plain
    // char can have.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// A value as written: in double quotes it is taken exactly, blanks included; otherwise the blanks
// around it are not part of it.
bool ReadValue(std::string_view raw, std::string& value, bool& quoted, std::string& problem) {
    quoted = false;
    if (!raw.empty() && raw.front() == '"') {
        // The length test catches a lone quote, which is both the first and the last character.
        if (raw.size() < 2 || raw.back() != '"') {
            problem = "a value that starts with a quote must end with one";
            return false;
        }
        // SetPassword needs to know this, since a quoted value is not widened with blanks.
        quoted = true;
        // Only the outer pair is removed and there are no escapes: "a"b" gives a"b.
        value = std::string(raw.substr(1, raw.size() - 2));
    } else {
        value = std::string(raw);
    }
    return true;
}

// `target` is written only once every check has passed. The problem text names the setting and
// never quotes the value, which is a password.
bool SetPassword(const std::string& name, std::string value, bool quoted, size_t defaultWidth,
                 std::string& target, std::string& problem) {
    for (char c : value) {
        auto u = static_cast<unsigned char>(c);
        // Works on bytes, so a UTF-8 letter such as an umlaut is refused: its bytes lie above 126.
        if (u < 32 || u > 126) {
            problem = name + " may hold only printable ASCII characters";
            return false;
        }
    }
    // Only an empty value in quotes is refused here; an empty one without quotes is filled with
    // blanks below.
    if (quoted && value.empty()) {
        problem = name + " needs at least one character";
        return false;
    }
    // Unquoted, the value keeps the width of the default, which is the width the settings form gives it.
    if (!quoted && value.size() < defaultWidth) value.resize(defaultWidth, ' ');
    // Measured after the filling, so it is the stored length that counts: 62 characters pass, 63
    // do not.
    if (value.size() > MaxPasswordLength) {
        problem = name + " may be at most " + std::to_string(MaxPasswordLength) + " characters long";
        return false;
    }
    target = value;
    return true;
}

bool SetEscapeWait(const std::string& value, Settings& out, std::string& problem) {
    constexpr int MaxEscapeWaitMs = 2000;  // beyond that a lone Esc would seem not to work
    // Allowing four digits at most keeps stoi from throwing on a huge number. A sign fails the
    // digit test, "0500" is taken as 500, and "00500" is refused for its length.
    const bool digits =
        !value.empty() && value.size() <= 4 && value.find_first_not_of("0123456789") == std::string::npos;
    // 0 stands for text that is no number and is itself out of range, so one test below refuses
    // both.
    const int ms = digits ? std::stoi(value) : 0;
    if (ms < 1 || ms > MaxEscapeWaitMs) {
        problem =
            "EscapeWaitMs must be a number of milliseconds from 1 to " + std::to_string(MaxEscapeWaitMs);
        return false;
    }
    out.EscapeWaitMs = ms;
    return true;
}

// `out` is changed before the folder has been accepted, so after a false result its backup fields
// are not to be used.
bool SetBackupFolder(const std::string& value, const std::string& dir, Settings& out, std::string& problem) {
    if (value.empty()) {
        problem = "BackupFolder needs a directory, or none";
        return false;
    }
    // The word counts in any case, and in quotes too, because the quotes are already gone here.
    out.BackupsOff = Upper(value) == "NONE";
    out.BackupFolder.clear();
    if (!out.BackupsOff && !HostDirectory(value, dir, out.BackupFolder, problem)) return false;
    out.BackupFolderTree = dir;
    // Takes back the freedom LoadUserSettings may have granted in the same Settings: a folder
    // named by a data folder's file is not allowed anywhere.
    out.BackupFolderAnywhere = false;
    return true;
}

// A drive ("A:") or a folder below one ("A:\FOOD") given its directory.
bool SetDosMapping(std::string_view key, const std::string& upper, char drive,
                   const std::vector<std::string>& folder, const std::string& value, const std::string& dir,
                   Settings& out, std::string& problem) {
    // No folder names after the drive means the drive itself is mapped.
    if (folder.empty()) {
        if (value.empty()) {
            problem = "the drive " + upper + " needs a directory";
            return false;
        }
        return HostDirectory(value, dir, out.hostDirs.drives[drive], problem);
    }
    if (value.empty()) {
        problem = "the folder " + std::string(key) + " needs a directory";
        return false;
    }
    // Built apart and appended only when its directory is accepted, so a refused folder leaves no
    // entry behind.
    FolderMapping m{drive, folder, {}};
    if (!HostDirectory(value, dir, m.host, problem)) return false;
    out.hostDirs.folders.push_back(m);
    return true;
}

// A setting known by its name: false, with `problem` empty, for a name that is none of them.
bool SetNamed(const std::string& upper, const std::string& value, bool quoted, const std::string& dir,
              Settings& out, std::string& problem) {
    // Fresh defaults give the password widths; those in `out` may already have been changed by
    // another settings file.
    const Settings defaults;
    if (upper == "DEFAULTMASTERPASSWORD")
        return SetPassword("DefaultMasterPassword", value, quoted, defaults.DefaultMasterPassword.size(),
                           out.DefaultMasterPassword, problem);
    if (upper == "DEFAULTPERSONPASSWORD")
        return SetPassword("DefaultPersonPassword", value, quoted, defaults.DefaultPersonPassword.size(),
                           out.DefaultPersonPassword, problem);
    if (upper == "ESCAPEWAITMS") return SetEscapeWait(value, out, problem);
    if (upper == "BACKUPFOLDER") return SetBackupFolder(value, dir, out, problem);
    return false;
}

// One "key = value" line taken into `out`; false, with the problem, where it cannot be.
bool TakeLine(std::string_view body, const std::string& dir, std::set<std::string>& seen, Settings& out,
              std::string& problem) {
    // The first equals sign splits the line, so a value may contain more of them.
    size_t eq = body.find('=');
    // Without an equals sign the key is cut to nothing, and the test below refuses both cases with
    // one message.
    std::string_view key = TrimBlanks(body.substr(0, eq == std::string_view::npos ? 0 : eq));
    if (eq == std::string_view::npos || key.empty()) {
        problem = "expected a line of the form key = value";
        return false;
    }
    std::string value;
    bool quoted = false;
    if (!ReadValue(TrimBlanks(body.substr(eq + 1)), value, quoted, problem)) return false;

    std::string upper = Upper(key);
    // A drive or a folder below one: "A:", "A:\FOOD\", "a:/food" (the same folder).
    char drive = 0;
    std::vector<std::string> folder;
    const bool mapsDos = ParseDosFolder(upper, drive, folder);
    // Duplicates are looked up by one spelling per target: "a:/food" and "A:\FOOD\" both become
    // "A:\FOOD", so giving both is an error.
    std::string seenAs = upper;
    if (mapsDos) {
        seenAs = std::string(1, drive) + ":";
        for (const auto& name : folder) seenAs += "\\" + name;
    }
    // insert reports false for a name already in the set. The name is recorded before its value is
    // checked.
    if (!seen.insert(seenAs).second) {
        problem = std::string(key) + " is given twice";
        return false;
    }
    if (mapsDos) return SetDosMapping(key, upper, drive, folder, value, dir, out, problem);
    // Reached only when ParseDosFolder did not accept the key, so something that still begins like
    // a drive gets its own message instead of "unknown setting".
    if (upper.size() >= 2 && upper[1] == ':' && std::isalpha(static_cast<unsigned char>(upper[0]))) {
        problem = "a folder in " + std::string(key) + " may not be \".\" or \"..\"";
        return false;
    }
    if (SetNamed(upper, value, quoted, dir, out, problem)) return true;
    // An empty problem means that SetNamed did not know the name; a bad value has already given
    // its own reason, which must not be replaced.
    if (problem.empty()) problem = "unknown setting \"" + std::string(key) + "\"";
    return false;
}

}  // namespace

// Stops at the first bad line. Lines before it have already been applied to `out`, so a caller
// must not go on with `out` after false.
bool ParseSettings(std::string_view text, const std::string& fileName, const std::string& dir, Settings& out,
                   std::string& error) {
    // Lives for one call, so a setting may be repeated in another file but not within one.
    std::set<std::string> seen;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // A last line without a newline runs to the end of the text; `pos` then lands one past it
        // and ends the loop.
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Blank lines and comments are counted too, so the number in an error matches what an
        // editor shows.
        ++lineNo;
        // TrimBlanks would leave the CR of a CR LF line end in place, and a quoted value would
        // then not end with its quote.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view body = TrimBlanks(line);
        // Only a line that begins with # is a comment; a # after a value is part of the value.
        if (body.empty() || body.front() == '#') continue;
        std::string problem;
        if (!TakeLine(body, dir, seen, out, problem)) {
            error = fileName + " line " + std::to_string(lineNo) + ": " + problem;
            return false;
        }
    }
    return true;
}

std::string UserSettingsFile() {
    // As the XDG base directory rules have it: a relative XDG_CONFIG_HOME is to be ignored.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string problem;
        // An empty path is no error: LoadUserSettings takes it as nothing to load.
        if (!HostDirectory("~/.config", "", base, problem)) return "";
    }
    // The separator is added only where it is missing, so a base of "/" gives no double slash.
    return base + (base.back() == '/' ? "" : "/") + UserSettingsFolder + "/" + SettingsFileName;
}

bool LoadUserSettings(const std::string& path, Settings& out, std::string& error) {
    if (path.empty()) return true;
    // Only the folder part of `path` is used for opening; the file read in it is always
    // SettingsFileName, so `path` has to end in that name.
    const std::string dir = path.substr(0, path.rfind('/'));
    std::string unused, text;
    HostFailure f;
    // The folder itself may be reached through links (a dotfile manager's); the file may not.
    DirFd d = OpenDirBeneath(dir, {}, 0, unused, f);
    if (!d.ok()) {
        if (f.err == ENOENT) return true;  // no settings of the user's own
        error = "cannot read the directory " + dir + ": " + std::strerror(f.err);
        return false;
    }
    if (!ReadRegularAt(d.get(), SettingsFileName, MaxSettingsFileBytes, text, f)) {
        if (f.err == ENOENT) return true;
        error = path + " " +
                (!f.detail.empty() ? f.detail : std::string("cannot be read: ") + std::strerror(f.err));
        return false;
    }
    // Parsed into a Settings of its own, so that `out` stays untouched unless the whole file is
    // accepted.
    Settings mine;
    if (!ParseSettings(text, path, dir, mine, error)) return false;
    // Only the backup folder is the user's own: the rest belongs to a data folder and its copies.
    const Settings defaults;
    // Defaults plus the backup fields just read must equal what was parsed; a difference means
    // that another setting was changed. One that merely repeats its default passes.
    Settings backupOnly = defaults;
    backupOnly.BackupFolder = mine.BackupFolder;
    backupOnly.BackupsOff = mine.BackupsOff;
    backupOnly.BackupFolderTree = mine.BackupFolderTree;
    if (!(backupOnly == mine)) {
        error = path +
                ": only BackupFolder may be set in your own settings file; the other settings belong "
                "in the NUTRUTIL.INI of a data folder";
        return false;
    }
    // A file that says nothing about backups leaves the choice in `out` as it was.
    if (!mine.BackupFolder.empty() || mine.BackupsOff) {
        out.BackupFolder = mine.BackupFolder;
        out.BackupsOff = mine.BackupsOff;
        // The user's folder is tied to no data folder, so the tree is emptied and the folder
        // allowed anywhere, except when backups are off.
        out.BackupFolderTree.clear();
        out.BackupFolderAnywhere = !mine.BackupsOff;
    }
    return true;
}

bool LoadSettings(const std::string& dir, Settings& out, std::string& error) {
    std::string unused;
    HostFailure f;
    DirFd d = OpenDirBeneath(dir, {}, 0, unused, f);
    if (!d.ok()) {
        error = "cannot read the directory " + dir + ": " + std::strerror(f.err);
        return false;
    }
    // Finding the name and reading the file go through the same open directory, so both see one
    // folder even if its path is renamed in between. Messages show the matched name.
    std::string name = MatchEntryAt(d.get(), SettingsFileName);
    std::string text;
    if (!ReadRegularAt(d.get(), name, MaxSettingsFileBytes, text, f)) {
        // Tested before the other errors, because a missing file leaves `out` as it is and counts
        // as success.
        if (f.err == ENOENT) return true;  // the file is optional
        if (f.err == EISDIR)
            error = name + " is a directory, not a file that can be read";
        else if (!f.detail.empty())
            error = name + " " + f.detail;
        else
            error = "cannot read " + name + ": " + std::strerror(f.err);
        return false;
    }
    return ParseSettings(text, name, dir, out, error);
}

}  // namespace nu
