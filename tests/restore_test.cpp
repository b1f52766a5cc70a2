// backups lists the kept copies, newest first, with the option that kept each; restore puts one
// back under the name the folder already uses, keeps what it replaces, and refuses a copy that is
// not a file of its kind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "builders.h"
#include "command_run.h"
#include "files/config.h"
#include "files/food.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "healthy_files.h"
#include "ops/backup.h"
#include "platform/disk/sys.h"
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

// Another program's save while restore keeps the file it replaces: the save stays, and the
// restore says so and changes nothing.
TEST(Restore, ASaveBetweenTheReadAndTheReplaceIsRefusedNotUndone) {
    struct Case {
        std::string what, name, path;
        bool there;  // whether the file is there when restore reads it
    };
    for (const Case& c : {Case{"over a file", "DIETPRS.PRS", Directory, true},
                          Case{"where the file was gone", "ANN.ALL", "PEOPLE/ANN.ALL", false}}) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteHealthyFiles(f);
        if (!c.there) std::filesystem::remove(f.host(c.path));
        const std::string copy =
            c.name == "DIETPRS.PRS" ? build::PersonnelFile({{"CY", "GREEN", "", "CY"}}) : "older records";
        Keep(f, c.name + ".1990-06-01T120000", copy);
        const std::string theirs =
            c.name == "DIETPRS.PRS" ? build::PersonnelFile({People[0], People[1], {"DI", "GREY", "", "DI"}})
                                    : "records another program just wrote";
        // The first lock restore takes comes after its read of the file: the other save lands there.
        bool saved = false;
        sys::SetHook([&](const sys::Event& e) {
            if (e.call == sys::Call::Flock && !saved) {
                saved = true;
                f.write(c.path, theirs);
            }
            return 0;
        });
        CommandRun r = RunIn(f, {"restore", c.name});
        sys::SetHook({});
        ASSERT_TRUE(saved);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_NE(r.err.find(std::string(c.there ? "was changed" : "was made") +
                             " by another program since it was read; nothing was changed"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(f.read(c.path), theirs);
    }
}

// A finding is not a refusal: a copy the screens use, with what check would say of it, goes
// back; one they refuse does not (RefusesACopyThatIsNotAFileOfItsKindAndChangesNothing).
TEST(Restore, ACopyWithFindingsTheScreensStillUseGoesBack) {
    Fixture blank;
    ASSERT_EQ(RunIn(blank, {"init"}).status, 0);
    const std::string initWrote = blank.read(Cnf);
    std::vector<build::Day> odd(3);
    odd[2][5] = -32768;
    std::vector<build::Person> nameless = People;
    nameless[1].dataFile = "";
    struct Case {
        std::string what, name, path, copy;
        std::function<Findings(const std::string&)> validate;
    };
    const std::vector<Case> cases = {
        {"what init writes, marked NOT CONFIGURED", "NU2-FIG.CNF", Cnf, initWrote,
         [](const std::string& b) { return ValidateConfig(b, "NU2-FIG.CNF"); }},
        {"a day the form would refuse, and bytes past the last record", "ANN.PRS", AnnData,
         build::PersonDataFile(odd) + "xy",
         [](const std::string& b) { return ValidatePersonData(b, "ANN.PRS"); }},
        {"a person without a data file name", "DIETPRS.PRS", Directory, build::PersonnelFile(nameless),
         [](const std::string& b) { return ValidatePersonnel(b, "DIETPRS.PRS"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Findings found = c.validate(c.copy);
        ASSERT_FALSE(found.empty()) << "the case shows no finding";
        ASSERT_EQ(FirstRefusal(found), Refusal::None) << FindingLine(found.front());
        Fixture f;
        WriteHealthyFiles(f);
        Keep(f, c.name + ".1990-06-01T120000", c.copy);
        CommandRun r = RunIn(f, {"restore", c.name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(f.read(c.path), c.copy);
    }
}

// The files whose contents belong to the suite's other programs are checked by what the program
// knows of them: a name a directory can hold, a regular file, within the size any read is bounded by.
TEST(Restore, OtherProgramsFilesAreCheckedByTheRulesTheProgramKnows) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::function<void(Fixture&)> plant;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"a stem no directory record holds",
         {"restore", "ANNABELLE.ALL"},
         [](Fixture& f) { Keep(f, "ANNABELLE.ALL.1990-06-01T120000", "nine characters"); },
         2,
         "is no file a directory of the data set can name"},
        {"a person's file under the directory's own stem",
         {"restore", "DIETPRS.ALL"},
         [](Fixture& f) { Keep(f, "DIETPRS.ALL.1990-06-01T120000", "the directory's name"); },
         2,
         "is no file a directory of the data set can name"},
        {"a link named as a copy",
         {"restore", "FRUIT.DAT"},
         [](Fixture& f) {
             f.write("secret", "not a copy");
             f.mkdir("NUTRONA-BACKUP");
             std::filesystem::create_symlink(f.host("secret"),
                                             f.host("NUTRONA-BACKUP/FRUIT.DAT.1990-06-01T120000"));
         },
         1,
         "no copy of FRUIT.DAT"},
        {"a copy above the size any file is read to",
         {"restore", "ANN.ALL"},
         [](Fixture& f) { Keep(f, "ANN.ALL.1990-06-01T120000", std::string(Files::MaxFileBytes + 1, 'a')); },
         1,
         "cannot read the copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteHealthyFiles(f);
        c.plant(f);
        const auto before = Snapshot(f.dir.path());
        CommandRun r = RunIn(f, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

}  // namespace
}  // namespace nu::test
