// What check finds beyond one file at a time: two names for one file that differ only in case, a
// default person the directory no longer lists, a path too long to exist; and every name it writes
// is UTF-8, whatever byte a file's name holds.
#include <gtest/gtest.h>

#include <sstream>

#include "builders.h"
#include "command_run.h"
#include "commands/data_set.h"
#include "fixture.h"
#include "healthy_files.h"

namespace nu::test {
namespace {

std::vector<std::string> Findings(const CommandRun& r) {
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("wrong: ")) lines.push_back(line.substr(7));
    return lines;
}

// Strict UTF-8: no stray continuation byte, no overlong form, no surrogate.
bool IsUtf8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto u = static_cast<unsigned char>(s[i]);
        const size_t n = u < 0x80 ? 1 : (u >> 5) == 6 ? 2 : (u >> 4) == 14 ? 3 : (u >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        char32_t c = n == 1 ? u : u & (0x7F >> n);
        for (size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return false;
            c = (c << 6) | (b & 0x3F);
        }
        static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += n;
    }
    return true;
}

TEST(CheckFindsMore, TwoNamesDifferingOnlyInCaseForOneFile) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> extra;  // path, bytes
        std::vector<std::string> wrong;
    };
    const std::string dir = build::PersonnelFile(People);
    const std::vector<Case> cases = {
        {"the personnel directory",
         {{"PEOPLE/dietprs.prs", dir}},
         {"PEOPLE\\DIETPRS.PRS: 2 names in <dir>/PEOPLE differ only in case: DIETPRS.PRS and dietprs.prs; "
          "the "
          "program opens DIETPRS.PRS and leaves the other alone"}},
        {"a data file, three ways",
         {{"PEOPLE/ann.prs", AnnDays()}, {"PEOPLE/Ann.prs", AnnDays()}},
         {"PEOPLE\\ANN.PRS: 3 names in <dir>/PEOPLE differ only in case: ANN.PRS, Ann.prs and ann.prs; the "
          "program opens ANN.PRS and leaves the others alone"}},
        {"the other programs' file of a person",
         {{"PEOPLE/ann.all", "x"}},
         {"PEOPLE\\ANN.ALL: 2 names in <dir>/PEOPLE differ only in case: ANN.ALL and ann.all; the program "
          "opens "
          "ANN.ALL and leaves the other alone"}},
        {"the food directory and a category file",
         {{"FOOD/catty.dat", build::FoodFile(Categories)}, {"FOOD/Fruit.dat", "x"}},
         {"FOOD\\CATTY.DAT: 2 names in <dir>/FOOD differ only in case: CATTY.DAT and catty.dat; the program "
          "opens CATTY.DAT and leaves the other alone",
          "FOOD\\FRUIT.DAT: 2 names in <dir>/FOOD differ only in case: FRUIT.DAT and Fruit.dat; the program "
          "opens FRUIT.DAT and leaves the other alone"}},
        {"the configuration",
         {{"nu2-fig.cnf", build::ConfigFile(HealthyConfig())}},
         {"NU2-FIG.CNF: 2 names in <dir> differ only in case: NU2-FIG.CNF and nu2-fig.cnf; the program opens "
          "NU2-FIG.CNF and leaves the other alone"}},
        {"files that are none of the data set's", {{"PEOPLE/notes.txt", "a"}, {"PEOPLE/NOTES.TXT", "b"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        for (const auto& [path, bytes] : c.extra) f.write(path, bytes);
        CommandRun r = RunIn(f, {"check"});
        EXPECT_EQ(Findings(r), c.wrong) << r.out;
        EXPECT_EQ(r.status, c.wrong.empty() ? 0 : 1);
    }
}

// What init writes names one folder three times (its own, the people's, the food's): a pair of
// names in it is one finding, not one for each path that reaches the folder.
TEST(CheckFindsMore, TwinsInAFolderThatSeveralPathsReachAreToldOnce) {
    Fixture f;
    ASSERT_EQ(RunIn(f, {"init"}).status, 0);
    f.write("DIETPRS.PRS", build::PersonnelFile(People));
    f.write("dietprs.prs", build::PersonnelFile(People));
    f.write("CATTY.DAT", build::FoodFile(Categories));
    f.write("Catty.dat", build::FoodFile(Categories));
    CommandRun r = RunIn(f, {"check"});
    std::vector<std::string> twins;
    for (const std::string& line : Findings(r))
        if (line.find("differ only in case") != std::string::npos) twins.push_back(line);
    EXPECT_EQ(twins,
              (std::vector<std::string>{
                  "CATTY.DAT: 2 names in <dir> differ only in case: CATTY.DAT and Catty.dat; the program "
                  "opens CATTY.DAT and leaves the other alone",
                  "DIETPRS.PRS: 2 names in <dir> differ only in case: DIETPRS.PRS and dietprs.prs; the "
                  "program opens DIETPRS.PRS and leaves the other alone"}))
        << r.out;
}

// A lower-case copy alone is no finding: it is the one file, found without regard to case.
TEST(CheckFindsMore, ALowerCaseCopyAloneIsSound) {
    Fixture f;
    WriteHealthyFiles(f);
    std::filesystem::rename(f.host("PEOPLE/DIETPRS.PRS"), f.host("PEOPLE/dietprs.prs"));
    std::filesystem::rename(f.host("PEOPLE/ANN.PRS"), f.host("PEOPLE/ann.prs"));
    CommandRun r = RunIn(f, {"check"});
    EXPECT_EQ(r.status, 0) << r.out;
}

TEST(CheckFindsMore, ADefaultPersonTheDirectoryNoLongerLists) {
    struct Case {
        std::string name;
        std::vector<build::Person> people;
        std::vector<std::string> wrong;
    };
    const std::string gone =
        "NU2-FIG.CNF record 1: the default person ANN SMITH (data file \"ANN\") is not listed in "
        "PEOPLE\\DIETPRS.PRS; the suite starts with a person nobody can choose (option 8 chooses one)";
    for (const Case& c :
         {Case{"listed", People, {}},
          Case{"removed",
               {{"BO", "BROWN", "", "BO"}},
               {gone,
                "PEOPLE\\ANN.PRS: no entry of the personnel "
                "directory names this data file"}},
          Case{"renamed", {{"ANNE", "SMITH", "", "ANN"}, {"BO", "BROWN", "", "BO"}}, {gone}}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        f.write(Directory, build::PersonnelFile(c.people));
        EXPECT_EQ(Findings(RunIn(f, {"check"})), c.wrong);
    }
    // A configuration that names no default person has nobody to miss.
    Fixture f;
    WriteHealthyFiles(f);
    build::Config none = HealthyConfig();
    none.lastName = none.firstName = none.dataFile = none.password = "";
    f.write(Cnf, build::ConfigFile(none));
    EXPECT_EQ(Findings(RunIn(f, {"check"})), std::vector<std::string>{});
}

// A name byte above 127 is a CP437 glyph: check writes it as that glyph in UTF-8, in its text and
// its JSON, as export does.
TEST(CheckFindsMore, EveryNameIsWrittenAsUtf8) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write(Catty, build::FoodFile({{"FR\xb7IT", "FRUITS"}, {"VEG", "VEG\xb7"}}));
    f.write(Directory, build::PersonnelFile({{"ANN", "SMITH", "ROSE", "ANN"}, {"BO", "BROWN", "", "B\xb7"}}));
    CommandRun text = RunIn(f, {"check"});
    CommandRun json = RunIn(f, {"check", "--json"});
    EXPECT_TRUE(IsUtf8(text.out)) << text.out;
    EXPECT_TRUE(IsUtf8(json.out)) << json.out;
    // U+2556, the glyph the screens show for 0xB7.
    EXPECT_NE(text.out.find("FOOD\\FR\xe2\x95\x96IT.DAT: not found"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("PEOPLE\\B\xe2\x95\x96.PRS: not found"), std::string::npos) << text.out;
    EXPECT_NE(json.out.find("\"file\": \"FOOD\\\\FR\xe2\x95\x96IT.DAT\""), std::string::npos) << json.out;
}

TEST(CheckFindsMore, APathTooLongToExistIsSaidSo) {
    Fixture f;
    WriteHealthyFiles(f);
    build::Config c = HealthyConfig();
    c.peoplePath = "A:\\PEOPLE\\";
    f.write(Cnf, build::ConfigFile(c));
    const std::string longName(300, 'x');
    f.write("NUTRUTIL.INI", "A: = " + longName + "\n");
    CommandRun r = RunIn(f, {"check"});
    EXPECT_NE(
        r.out.find("where: people path A:\\PEOPLE\\ is <dir>/" + longName + "/PEOPLE (too long to exist)\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(RunIn(f, {"check", "--json"}).out.find("\"exists\": false, \"too_long\": true"),
              std::string::npos);
    EXPECT_EQ(r.status, 1);
}

// check lists a folder once and answers every pattern from that list: what it takes from it is what a
// listing of the pattern itself gives, for a folder named with or without its separator, a missing or
// empty one, and one with more names than a list holds.
TEST(Check, OneListingOfAFolderAnswersAsAListingOfEachPattern) {
    Fixture f;
    for (const char* name : {"ANN.PRS", "ann.prs", "ANN.ALL", "Bo.Prs", "NOEXT", "NOTES.TXT", "A.B.PRS"})
        f.write(std::string("PEOPLE/") + name, "x");
    f.mkdir("PEOPLE/FOLDER.PRS");
    f.write("PEOPLEA.PRS", "x");  // what "PEOPLE" + "A*.*" names where the separator is left out
    f.mkdir("EMPTY");
    for (int i = 0; i < 4100; ++i) f.write("MANY/F" + std::to_string(i) + ".PRS", "");
    for (int i = 0; i < 200; ++i) f.write("MANY/G" + std::to_string(i) + ".ALL", "");
    const std::string patterns[] = {"*.PRS", "*.*", "*.ALL", "A*.*", "*.", "NOEXT.*", "?NN.PRS", "*.TXT"};
    for (const std::string folder : {"", "PEOPLE\\", "PEOPLE/", "PEOPLE", "EMPTY\\", "MISSING\\", "MANY\\"}) {
        DataSet d(f.files);  // one listing kept for every pattern asked of this folder
        for (const std::string& pattern : patterns) {
            SCOPED_TRACE(folder + pattern);
            std::vector<DirEntry> direct, kept;
            uint64_t freeBytes = 0;
            const bool listed = f.files.List(folder + pattern, direct, freeBytes).ok();
            EXPECT_EQ(d.ListIn(folder, pattern, kept), listed);
            ASSERT_EQ(kept.size(), direct.size());
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_EQ(kept[i].name, direct[i].name);
                EXPECT_EQ(kept[i].isDirectory, direct[i].isDirectory);
            }
        }
    }
}

}  // namespace
}  // namespace nu::test
