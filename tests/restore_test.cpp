// backups lists the kept copies, newest first, with the option that kept each; restore puts one
// back under the name the folder already uses, keeps what it replaces, and refuses a copy that is
// not a file of its kind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "builders.h"
#include "command_run.h"
#include "healthy_files.h"
#include "ops/backup.h"
#include "program_run.h"

namespace nu::test {
namespace {

mode_t ModeOf(const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

void Keep(Fixture& f, const std::string& name, const std::string& bytes) {
    f.write("NUTRONA-BACKUP/" + name, bytes);
}

TEST(Backups, ListsNewestFirstWithTheOptionThatKeptEach) {
    Fixture f;
    WriteHealthyFiles(f);
    EXPECT_EQ(RunIn(f, {"backups"}).out, "no copies kept in <dir>/NUTRONA-BACKUP\n");
    // Kept by the screens' option 1.3, then by option 2.
    f.state.menu.MenuChoice = 1;
    ASSERT_TRUE(KeepBackups(f.state, {AnnData}));
    f.state.menu.MenuChoice = 2;
    ASSERT_TRUE(KeepBackups(f.state, {Directory, AnnData}));
    Keep(f, "CATTY.DAT.1990-01-01T000000", "old");  // one without a line in the log
    Keep(f, "notes.txt", "not a copy");
    CommandRun r = RunIn(f, {"backups"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "copies kept in <dir>/NUTRONA-BACKUP, newest first:\n"
              "1991-03-15 18:30:05 (2)  ANN.PRS        22320 bytes  option 2    ANN.PRS.1991-03-15T183005-2\n"
              "1991-03-15 18:30:05  ANN.PRS        22320 bytes  option 1.3  ANN.PRS.1991-03-15T183005\n"
              "1991-03-15 18:30:05  DIETPRS.PRS      204 bytes  option 2    DIETPRS.PRS.1991-03-15T183005\n"
              "1990-01-01 00:00:00  CATTY.DAT          3 bytes  -           CATTY.DAT.1990-01-01T000000\n");
    EXPECT_EQ(RunIn(f, {"backups", "ann"}).out.find("DIETPRS"), std::string::npos);
    EXPECT_EQ(RunIn(f, {"backups", "CATTY.DAT", "--json"}).out,
              "{\"folder\": \"<dir>/NUTRONA-BACKUP\", \"copies\": [\n"
              "  {\"copy\": \"CATTY.DAT.1990-01-01T000000\", \"file\": \"CATTY.DAT\", \"stamp\": "
              "\"1990-01-01T000000\", \"bytes\": 3, \"kept_by\": null}\n]}\n");
}

// Every kind of file comes back byte for byte; the file it replaces is kept first.
TEST(Restore, EveryKindOfFileComesBackAndWhatItReplacesIsKept) {
    struct Case {
        std::string name, path;  // as given, and where it lives in the fixture
        std::string copy;
    };
    const std::vector<Case> cases = {
        {"NU2-FIG.CNF", Cnf, build::ConfigFile([] {
             build::Config c = HealthyConfig();
             c.savedDate = "12-24-1989";
             return c;
         }())},
        {"DIETPRS.PRS", Directory, build::PersonnelFile({{"CY", "GREEN", "", "CY"}})},
        {"ANN.PRS", AnnData, build::PersonDataFile({build::Day{0, 1234}})},
        {"ANN.ALL", "PEOPLE/ANN.ALL", "older records of ann"},
        {"catty.dat", Catty, build::FoodFile({{"NUTS", "NUTS"}})},
        {"FRUIT.DAT", "FOOD/FRUIT.DAT", "older fruit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        Keep(f, upper + ".1990-06-01T120000", c.copy);
        const std::string now = f.read(c.path);
        CommandRun r = RunIn(f, {"restore", c.name});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.read(c.path), c.copy);
        EXPECT_EQ(f.read("NUTRONA-BACKUP/" + upper + ".1991-03-15T183005"), now);
        EXPECT_NE(r.out.find("the file it replaced is kept as <dir>/NUTRONA-BACKUP/" + upper +
                             ".1991-03-15T183005"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(RunIn(f, {"backups"}).out.find("restore"), std::string::npos);
    }
}

// A lower-case copy of the files keeps its names: no DIETPRS.PRS appears beside dietprs.prs; the
// restored file has the mode of the file it replaced.
TEST(Restore, IntoALowerCaseFolderOverAFileOfAnotherMode) {
    Fixture f;
    WriteHealthyFiles(f);
    std::filesystem::rename(f.host(Directory), f.host("PEOPLE/dietprs.prs"));
    ::chmod(f.host("PEOPLE/dietprs.prs").c_str(), 0640);
    const std::string copy = build::PersonnelFile({{"CY", "GREEN", "", "CY"}});
    Keep(f, "DIETPRS.PRS.1990-06-01T120000", copy);
    CommandRun r = RunIn(f, {"restore", "DIETPRS.PRS"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.read("PEOPLE/dietprs.prs"), copy);
    EXPECT_FALSE(std::filesystem::exists(f.host(Directory)));
    EXPECT_EQ(ModeOf(f.host("PEOPLE/dietprs.prs")), 0640u);
    EXPECT_EQ(RunIn(f, {"check"}).out.find("differ only in case"), std::string::npos);
}

// A person removed with option 2: the directory and the person's files come back.
TEST(Restore, ARemovedPersonComesBackWithTheDirectoryAndTheFiles) {
    Fixture f;
    WriteHealthyFiles(f);
    ::chmod(f.host("PEOPLE/BO.PRS").c_str(), 0604);
    const auto before = Snapshot(f.dir.path());
    // What option 2 does to ANN: copies kept, the entry out of the directory, the files deleted.
    f.state.menu.MenuChoice = 2;
    ASSERT_TRUE(KeepBackups(f.state, {Directory, AnnData, "PEOPLE/ANN.ALL"}));
    f.write(Directory, build::PersonnelFile({People[1]}));
    std::filesystem::remove(f.host(AnnData));
    std::filesystem::remove(f.host("PEOPLE/ANN.ALL"));
    for (const char* name : {"DIETPRS.PRS", "ANN.PRS", "ANN.ALL"}) {
        CommandRun r = RunIn(f, {"restore", name});
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    auto after = Snapshot(f.dir.path());
    for (auto it = after.begin(); it != after.end();)
        it = it->first.starts_with("NUTRONA-BACKUP") ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
    // A file that was gone takes the mode of the folder's other data files.
    EXPECT_EQ(ModeOf(f.host(AnnData)), ModeOf(f.host(Directory)));
    EXPECT_EQ(RunIn(f, {"check"}).status, 0);
}

TEST(Restore, RefusesACopyThatIsNotAFileOfItsKindAndChangesNothing) {
    struct Case {
        std::string name, copy, why;
    };
    for (const Case& c :
         {Case{"NU2-FIG.CNF", "short", "NU2-FIG.CNF: holds 5 bytes"},
          Case{"DIETPRS.PRS", build::PersonnelFile(People, "VERSION 3.0"), "is not compatible"},
          Case{"ANN.PRS", std::string(600, '\0'), "whole records"}, Case{"CATTY.DAT", "junk", "CATTY.DAT"}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        Keep(f, c.name + ".1990-06-01T120000", c.copy);
        const auto before = Snapshot(f.dir.path());
        CommandRun r = RunIn(f, {"restore", c.name});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("is not a usable " + c.name + "; nothing was changed"), std::string::npos)
            << r.err;
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

TEST(Restore, ChoosesByStampAndSaysWhenThereIsNone) {
    Fixture f;
    WriteHealthyFiles(f);
    Keep(f, "FRUIT.DAT.1990-06-01T120000", "june");
    Keep(f, "FRUIT.DAT.1990-07-01T120000", "july");
    ASSERT_EQ(RunIn(f, {"restore", "FRUIT.DAT", "--at", "1990-06-01T120000"}).status, 0);
    EXPECT_EQ(f.read("FOOD/FRUIT.DAT"), "june");
    ASSERT_EQ(RunIn(f, {"restore", "FRUIT.DAT", "--at", "1990-07-01T120000"}).status, 0);
    EXPECT_EQ(f.read("FOOD/FRUIT.DAT"), "july");
    // The newest copy is the one the last restore kept: a restore is undone as any change is.
    ASSERT_EQ(RunIn(f, {"restore", "FRUIT.DAT"}).status, 0);
    EXPECT_EQ(f.read("FOOD/FRUIT.DAT"), "june");
    CommandRun none = RunIn(f, {"restore", "VEG.DAT"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(
        none.err,
        "nutrona-util restore: no copy of VEG.DAT in <dir>/NUTRONA-BACKUP (nutrona-util backups VEG.DAT "
        "lists them); nothing was changed\n");
    EXPECT_EQ(RunIn(f, {"restore"}).status, 2);
    EXPECT_EQ(RunIn(f, {"restore", "../x.PRS"}).status, 2);
    EXPECT_EQ(RunIn(f, {"restore", "notes.txt"}).status, 2);
}

}  // namespace
}  // namespace nu::test
