#include "files/settings_file.h"

#include "fixture.h"

namespace nu {
namespace {

bool Parse(const std::string& text, Settings& out, std::string& error) {
    return ParseSettings(text, "NUTRUTIL.INI", "/home/diet", out, error);
}

TEST(SettingsFile, GoodLinesSetPasswordsAndDrives) {
    struct Case {
        std::string text;
        std::string master, person;
        std::map<char, std::string> drives;
    };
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
    for (const auto& c : cases) {
        Settings s;
        std::string error;
        EXPECT_TRUE(Parse(c.text, s, error)) << c.text << ": " << error;
        EXPECT_EQ(s.DefaultMasterPassword, c.master) << c.text;
        EXPECT_EQ(s.DefaultPersonPassword, c.person) << c.text;
        EXPECT_EQ(s.drives, c.drives) << c.text;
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
        EXPECT_EQ(error.find("SECRET"), std::string::npos);
    }
}

TEST(SettingsFile, ReadFromTheCurrentDirectoryWhateverTheCaseOfItsName) {
    test::TempDir dir;
    Settings s;
    std::string error;
    EXPECT_TRUE(LoadSettings(dir.path().string(), s, error));  // no file: the defaults
    EXPECT_EQ(s.DefaultMasterPassword, Settings{}.DefaultMasterPassword);

    std::ofstream(dir.path() / "nutrutil.ini") << "DefaultPersonPassword = \"OWL\"\nE: = elsewhere\n";
    EXPECT_TRUE(LoadSettings(dir.path().string(), s, error)) << error;
    EXPECT_EQ(s.DefaultPersonPassword, "OWL");
    EXPECT_EQ(s.drives.at('E'), dir.path().string() + "/elsewhere");

    std::ofstream(dir.path() / "nutrutil.ini") << "Oops\n";
    EXPECT_FALSE(LoadSettings(dir.path().string(), s, error));
    EXPECT_EQ(error, "nutrutil.ini line 1: expected a line of the form key = value");
}

}  // namespace
}  // namespace nu
