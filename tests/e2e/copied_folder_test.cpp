// The README's "A folder of copied files", word for word: a copy in each of its two layouts, the
// NUTRUTIL.INI lines the README shows for it, and then what the README says to do (start in the
// copy's folder, `check`, the screens).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

// The ```ini blocks of the README's section, in order.
std::vector<std::string> ReadmeIniBlocks() {
    std::ifstream in(std::string(NU_SOURCE_DIR) + "/README.md");
    std::vector<std::string> blocks;
    std::string line, block;
    bool inSection = false, inBlock = false;
    while (std::getline(in, line)) {
        if (line.starts_with("#")) inSection = line == "### A folder of copied files";
        if (!inSection) continue;
        const size_t start = line.find_first_not_of(' ');
        const std::string body = start == std::string::npos ? "" : line.substr(start);
        if (!inBlock && body == "```ini") {
            inBlock = true;
            block.clear();
        } else if (inBlock && body == "```") {
            inBlock = false;
            blocks.push_back(block);
        } else if (inBlock) {
            block += body + "\n";
        }
    }
    return blocks;
}

// A small clinic: one person with a day of data, one food category. The names are given by the
// layout: under FOOD/ and PEOPLE/ as the floppy had them, or side by side in lower case as a
// copying tool may leave them.
void WriteCopy(const PtyTerminal& t, const std::string& food, const std::string& people, bool lowerCase) {
    build::Config c;
    c.lastName = "SMITH";
    c.firstName = "ANN";
    c.dataFile = "ANNS";
    c.foodPath = "A:\\FOOD\\";
    c.peoplePath = "A:\\PEOPLE\\";
    auto name = [&](std::string n) {
        if (lowerCase)
            for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return n;
    };
    t.WriteFile("clinic/" + name("NU2-FIG.CNF"), build::ConfigFile(c));
    t.WriteFile("clinic/" + people + name("DIETPRS.PRS"),
                build::PersonnelFile({{"ANN", "SMITH", "ROBIN", "ANNS"}}));
    t.WriteFile("clinic/" + people + name("ANNS.PRS"),
                build::PersonDataFile({build::Day{0, 2150, 155, 2012}}));
    t.WriteFile("clinic/" + food + name("CATTY.DAT"), build::FoodFile({{"FRUIT", "FRUITS"}}));
    t.WriteFile("clinic/" + food + name("FRUIT.DAT"), "fruit");
}

// Runs the program in ~/clinic, as "cd ~/clinic" and then the command would.
void StartInClinic(PtyTerminal& t, const std::vector<std::string>& args) {
    std::string command = "cd clinic && exec " + std::string(NU_BINARY);
    for (const auto& a : args) command += " " + a;
    StartOptions options;
    options.args = {"-c", command};
    t.Start("/bin/sh", options);
}

TEST(CopiedFolder, BothLayoutsWorkWithTheReadmesLines) {
    const std::vector<std::string> blocks = ReadmeIniBlocks();
    ASSERT_EQ(blocks.size(), 2u) << "the README shows one NUTRUTIL.INI for each of the two layouts";
    struct Layout {
        const char* name;
        std::string ini, food, people;
        bool lowerCase;
    };
    const Layout layouts[] = {
        {"subfolders", blocks[0], "FOOD/", "PEOPLE/", false},
        {"one folder", blocks[1], "", "", true},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        {
            PtyTerminal t;  // its folder is the home directory the program sees
            WriteCopy(t, l.food, l.people, l.lowerCase);
            t.WriteFile("clinic/NUTRUTIL.INI", l.ini);
            StartInClinic(t, {"check"});
            ExitStatus st;
            ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
            EXPECT_TRUE(st.exited);
            EXPECT_EQ(st.code, 0) << t.Dump();
            EXPECT_TRUE(ScreenContains(t, "nothing wrong in 5 files")) << t.Dump();
        }
        {
            PtyTerminal t;
            WriteCopy(t, l.food, l.people, l.lowerCase);
            t.WriteFile("clinic/NUTRUTIL.INI", l.ini);
            StartInClinic(t, {});
            ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
            EXPECT_FALSE(ScreenContains(t, NotConfiguredRule)) << t.Dump();
            // Option 8 lists the people of the copy's personnel directory.
            t.Type("8");
            ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "SMITH"); })) << t.Dump();
            t.Ctrl('c');
            ExitStatus st;
            ASSERT_TRUE(t.WaitExit(st));
        }
    }
}

// Without the lines, each layout fails where it should: a proof that the lines above did the work.
TEST(CopiedFolder, WithoutItsLinesTheOneFolderCopyIsNotFound) {
    PtyTerminal t;
    WriteCopy(t, "", "", true);
    StartInClinic(t, {"check"});
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_EQ(st.code, 1) << t.Dump();
}

// Started from the home folder instead, with the copy's NUTRUTIL.INI brought along: check says
// where it looked and both ways on, and the way to the copy is the one that works.
TEST(CopiedFolder, CheckFromTheWrongFolderSaysWhereItLookedAndTheWaysOn) {
    const std::vector<std::string> blocks = ReadmeIniBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    PtyTerminal t;
    WriteCopy(t, "", "", true);
    t.WriteFile("clinic/NUTRUTIL.INI", blocks[1]);
    t.WriteFile("NUTRUTIL.INI", blocks[1]);
    PlainRun run = RunWithoutTerminal(NU_BINARY, {"check"}, t.Dir());
    EXPECT_EQ(run.status.code, 1) << run.out << run.err;
    for (const std::string& words :
         {"NU2-FIG.CNF: not found in " + t.Dir().string() +
              ": the configuration is looked for only in the folder the program is started in",
          std::string("start in the folder that holds its NU2-FIG.CNF"),
          std::string("run nutrona-util init here")})
        EXPECT_NE(run.out.find(words), std::string::npos) << words << "\n" << run.out;
    EXPECT_FALSE(t.Exists("NU2-FIG.CNF")) << "check writes nothing";

    StartInClinic(t, {"check"});
    ExitStatus st;
    ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
    EXPECT_EQ(st.code, 0) << t.Dump();
}

}  // namespace
}  // namespace nu::e2e
