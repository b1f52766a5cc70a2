/*
 * Checks how the text of a settings file becomes a Settings value, and how bad text is refused
 * with a message naming the file and line. Most tests parse strings in memory through Parse; one
 * writes real files and goes through LoadSettings. MissingDriveFolders is then checked on mappings
 * filled in by hand, against folders that exist or not in a temporary directory. Keys match in
 * either case, and relative host paths are joined to the base directory given to the parser.
 */
#include "files/settings_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/disk/host_dirs.h"

namespace nu {
namespace {

// No file is opened here: the name serves the messages, and /home/diet is the base that relative
// paths in the expected results start from.
bool Parse(const std::string& text, Settings& out, std::string& error) {
    return ParseSettings(text, "NUTRUTIL.INI", "/home/diet", out, error);
}

TEST(SettingsFile, GoodLinesSetPasswordsAndDrives) {
    struct Case {
        std::string text;
        std::string master, person;
        std::map<char, std::string> drives;
    };
    // The defaults are read from a fresh Settings, so each case states only what its text changes.
    const Settings d;
    const Case cases[] = {
        {"", d.DefaultMasterPassword, d.DefaultPersonPassword, {}},
        {"# only a comment\r\n\n   \n", d.DefaultMasterPassword, d.DefaultPersonPassword, {}},
        // Unquoted, a password keeps the width of its default; quoted, it is taken exactly.
        {"DefaultMasterPassword = OWL\n", "OWL" + std::string(21, ' '), d.DefaultPersonPassword, {}},
        {"DefaultPersonPassword=\"KITE  \"\r\n", d.DefaultMasterPassword, "KITE  ", {}},
        {"defaultmasterpassword = \"A#B\"", "A#B", d.DefaultPersonPassword, {}},
        {"DefaultPersonPassword = LONGER THAN NINE\n", d.DefaultMasterPassword, "LONGER THAN NINE", {}},
        {"A: = /media/floppy\nc: = data/diet \n  # C is relative to the current directory\n",
         d.DefaultMasterPassword,
         d.DefaultPersonPassword,
         {{'A', "/media/floppy"}, {'C', "/home/diet/data/diet"}}},
        {"B: = \"/mnt/with blank \"",
         d.DefaultMasterPassword,
         d.DefaultPersonPassword,
         {{'B', "/mnt/with blank "}}},
    };
    // A new Settings for each case keeps one text's values out of the next. All three results are
    // compared each time, which also shows that setting one password leaves the other at its
    // default.
    for (const auto& c : cases) {
        Settings s;
        std::string error;
        EXPECT_TRUE(Parse(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.DefaultMasterPassword, c.master) << c.text;
        EXPECT_EQ(s.DefaultPersonPassword, c.person) << c.text;
        EXPECT_EQ(s.hostDirs.drives, c.drives) << c.text;
    }
}

TEST(SettingsFile, BadLinesNameTheFileAndLineAndNeverThePassword) {
    const std::pair<std::string, std::string> cases[] = {
        {"# fine\nDefaultMasterPassword SECRET1\n",
         "NUTRUTIL.INI line 2: expected a line of the form key = value"},
        {"= SECRET1\n", "NUTRUTIL.INI line 1: expected a line of the form key = value"},
        {"\n\nColour = blue\n", "NUTRUTIL.INI line 3: unknown setting \"Colour\""},
        {"AB: = /tmp\n", "NUTRUTIL.INI line 1: unknown setting \"AB:\""},
        {"DefaultPersonPassword = \"SECRET1\n",
         "NUTRUTIL.INI line 1: a value that starts with a quote must end with one"},
        {"DefaultPersonPassword = \"\"\n",
         "NUTRUTIL.INI line 1: DefaultPersonPassword needs at least one character"},
        {"DefaultMasterPassword = SECRET\xe9\n",
         "NUTRUTIL.INI line 1: DefaultMasterPassword may hold only printable ASCII characters"},
        {"DefaultMasterPassword = " + std::string(63, 'S') + "\n",
         "NUTRUTIL.INI line 1: DefaultMasterPassword may be at most 62 characters long"},
        {"A: = /x\na: = /y\n", "NUTRUTIL.INI line 2: a: is given twice"},
        {"D: =\n", "NUTRUTIL.INI line 1: the drive D: needs a directory"},
    };
    for (const auto& [text, message] : cases) {
        Settings s;
        std::string error;
        EXPECT_FALSE(Parse(text, s, error)) << text;
        EXPECT_EQ(error, message);
        // The passwords in these cases contain SECRET so that this one search catches a message
        // that repeats its value.
        EXPECT_EQ(error.find("SECRET"), std::string::npos);
    }
}

// HOME belongs to the whole process, so it must be put back at the end for the tests that run
// after this one. The checks use EXPECT rather than ASSERT, because an ASSERT that failed would
// return before the restore.
TEST(SettingsFile, TildeMeansTheHomeDirectoryForDrivesAndTheBackupFolder) {
    const char* saved = std::getenv("HOME");
    // Copied before setenv runs, since that call may invalidate the text getenv returned.
    const std::string before = saved ? saved : "";
    ::setenv("HOME", "/home/me", 1);
    struct Case {
        std::string text;
        std::map<char, std::string> drives;
        std::string backup;
        bool off;
    };
    // An empty BackupFolder alone is ambiguous: it stands both for no line at all and for none.
    // BackupsOff tells the two apart.
    const Case cases[] = {
        {"A: = ~/floppy\n", {{'A', "/home/me/floppy"}}, "", false},
        {"A: = ~\n", {{'A', "/home/me"}}, "", false},
        // Only "~/" at the start: elsewhere, and "~name", are plain folder names.
        {"A: = x/~/y\nB: = ~other\n", {{'A', "/home/diet/x/~/y"}, {'B', "/home/diet/~other"}}, "", false},
        {"BackupFolder = ~/kept\n", {}, "/home/me/kept", false},
        {"backupfolder = old copies\n", {}, "/home/diet/old copies", false},
        {"BackupFolder = /var/keep\n", {}, "/var/keep", false},
        {"BackupFolder = none\n", {}, "", true},
        {"BackupFolder = NONE\n", {}, "", true},
        {"", {}, "", false},
    };
    for (const auto& c : cases) {
        Settings s;
        std::string error;
        EXPECT_TRUE(Parse(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.hostDirs.drives, c.drives) << c.text;
        EXPECT_EQ(s.BackupFolder, c.backup) << c.text;
        EXPECT_EQ(s.BackupsOff, c.off) << c.text;
    }
    // An empty value is an error rather than another way to write none, so backups are not turned
    // off by a half-written line.
    Settings s;
    std::string error;
    EXPECT_FALSE(Parse("BackupFolder =\n", s, error));
    EXPECT_EQ(error, "NUTRUTIL.INI line 1: BackupFolder needs a directory, or none");
    // The repeat is found although the two spellings differ in case, and the message shows the
    // later spelling with its line number, 3.
    EXPECT_FALSE(Parse("A: = /x\nBackupFolder = a\nbackupFolder = b\n", s, error));
    EXPECT_EQ(error, "NUTRUTIL.INI line 3: backupFolder is given twice");
    // A HOME that was not set is unset again rather than left as an empty string, which programs
    // can tell apart.
    if (saved)
        ::setenv("HOME", before.c_str(), 1);
    else
        ::unsetenv("HOME");
}

// A mapping is reported when its target is absent, as with gone, and also when it is a plain file.
// Only B and C are named, in drive order.
TEST(SettingsFile, DriveFoldersThatDoNotExistAreNamed) {
    test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "here");
    // The temporary stream closes at the end of the statement, so the file is on disk before the
    // folders are looked at.
    std::ofstream(dir.path() / "plain") << "x";
    Settings s;
    s.hostDirs.drives = {{'A', (dir.path() / "here").string()},
                         {'B', (dir.path() / "gone").string()},
                         {'C', (dir.path() / "plain").string()}};
    const std::vector<std::string> lines = MissingDriveFolders(s);
    // ASSERT, because the lines below index the vector and must not run on a shorter one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("drive B: is mapped to " + (dir.path() / "gone").string()), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("drive C: is mapped to " + (dir.path() / "plain").string()), std::string::npos)
        << lines[1];
}

// Either slash, either case and an optional slash at the end give the same key: a:/people becomes
// drive A with the part PEOPLE, and C:\diet\old becomes DIET then OLD. Such lines go to folders,
// while a bare A: goes to drives.
TEST(SettingsFile, AFolderLineMapsOneDosFolderWhicheverWayItIsWritten) {
    Settings s;
    std::string error;
    ASSERT_TRUE(
        Parse("A: = /media/floppy\nA:\\FOOD\\ = clinic\na:/people = \"/srv/one place\"\n"
              "C:\\diet\\old = /old\n",
              s, error))
        << error;
    EXPECT_EQ(s.hostDirs.drives, (std::map<char, std::string>{{'A', "/media/floppy"}}));
    const std::vector<FolderMapping> folders = {{'A', {"FOOD"}, "/home/diet/clinic"},
                                                {'A', {"PEOPLE"}, "/srv/one place"},
                                                {'C', {"DIET", "OLD"}, "/old"}};
    EXPECT_EQ(s.hostDirs.folders, folders);

    const std::pair<std::string, std::string> bad[] = {
        {"A:\\FOOD\\ = /x\na:/food = /y\n", "NUTRUTIL.INI line 2: a:/food is given twice"},
        {"A: = /x\nA:\\ = /y\n", "NUTRUTIL.INI line 2: A:\\ is given twice"},  // the drive itself
        {"A:\\FOOD\\ =\n", "NUTRUTIL.INI line 1: the folder A:\\FOOD\\ needs a directory"},
        {"A:\\FOOD\\..\\ = /x\n",
         "NUTRUTIL.INI line 1: a folder in A:\\FOOD\\..\\ may not be \".\" or \"..\""},
        {"\\FOOD\\ = /x\n", "NUTRUTIL.INI line 1: unknown setting \"\\FOOD\\\""},
    };
    for (const auto& [text, message] : bad) {
        Settings t;
        EXPECT_FALSE(Parse(text, t, error)) << text;
        EXPECT_EQ(error, message);
    }
}

// The message puts the DOS path together again from its parts, so PEOPLE and OLD on drive A read
// A:\PEOPLE\OLD\.
TEST(SettingsFile, MappedFoldersThatDoNotExistAreNamed) {
    test::TempDir dir;
    Settings s;
    s.hostDirs.folders = {{'A', {"FOOD"}, dir.path().string()},
                          {'A', {"PEOPLE", "OLD"}, (dir.path() / "gone").string()}};
    const std::vector<std::string> lines = MissingDriveFolders(s);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("folder A:\\PEOPLE\\OLD\\ is mapped to " + (dir.path() / "gone").string()),
              std::string::npos)
        << lines[0];
}

TEST(SettingsFile, ReadFromTheCurrentDirectoryWhateverTheCaseOfItsName) {
    test::TempDir dir;
    Settings s;
    std::string error;
    // A missing file counts as success, so callers need no settings file to start.
    EXPECT_TRUE(LoadSettings(dir.path().string(), s, error));  // no file: the defaults
    EXPECT_EQ(s.DefaultMasterPassword, Settings{}.DefaultMasterPassword);

    std::ofstream(dir.path() / "nutrutil.ini") << "DefaultPersonPassword = \"OWL\"\nE: = elsewhere\n";
    EXPECT_TRUE(LoadSettings(dir.path().string(), s, error)) << error;
    EXPECT_EQ(s.DefaultPersonPassword, "OWL");
    // A relative folder is joined to the directory handed to LoadSettings.
    EXPECT_EQ(s.hostDirs.drives.at('E'), dir.path().string() + "/elsewhere");

    std::ofstream(dir.path() / "nutrutil.ini") << "Oops\n";
    EXPECT_FALSE(LoadSettings(dir.path().string(), s, error));
    EXPECT_EQ(error, "nutrutil.ini line 1: expected a line of the form key = value");
}

TEST(SettingsFile, EscapeWaitMsIsAWholeNumberOfMillisecondsWithinReason) {
    EXPECT_EQ(Settings{}.EscapeWaitMs, 50);
    const std::pair<std::string, int> good[] = {
        {"EscapeWaitMs = 200\n", 200}, {"escapewaitms=1", 1}, {"EscapeWaitMs = \"2000\"", 2000}};
    for (const auto& [text, ms] : good) {
        Settings s;
        std::string error;
        EXPECT_TRUE(Parse(text, s, error)) << text << ": " << error;
        EXPECT_EQ(s.EscapeWaitMs, ms) << text;
    }
    // 0 and 2001 lie just outside the range. 99999999999 does not fit a 32-bit int and must be
    // refused, not wrapped round. 50ms and 1e3 show that a number followed by other characters is
    // not cut short and accepted.
    const char* const bad[] = {"0", "2001", "-5", "50ms", "", "1e3", "99999999999", " 5 0"};
    for (const char* value : bad) {
        Settings s;
        std::string error;
        EXPECT_FALSE(Parse(std::string("EscapeWaitMs = ") + value + "\n", s, error)) << value;
        EXPECT_EQ(error, "NUTRUTIL.INI line 1: EscapeWaitMs must be a number of milliseconds from 1 to 2000")
            << value;
        // A refused value leaves the default of 50 in place.
        EXPECT_EQ(s.EscapeWaitMs, 50) << value;
    }
}

}  // namespace
}  // namespace nu
