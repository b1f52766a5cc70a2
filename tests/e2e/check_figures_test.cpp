// What the README's table of check's figures says check finds, on the very data sets the figures
// are measured on (bench/check-figures): the demo data, each corpus seed in place of its file, and
// the hundred-person set. The table's words are read from the README, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "pty_terminal.h"

namespace nu::e2e {
namespace {

namespace fs = std::filesystem;

std::string Readme() {
    std::ifstream in(std::string(NU_SOURCE_DIR) + "/README.md");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// check's last line ("nothing wrong in 10 files", "1 thing wrong in 6 files"), whether a finding
// names `file`, and whether one names a place on a drive the demo data does not use (A:).
struct Checked {
    std::string summary;
    bool namesFile = false;
    bool namesOtherDrive = false;
};

Checked Check(const fs::path& dir, const std::string& file = "") {
    PlainRun run = RunWithoutTerminal(NU_BINARY, {"check"}, dir, 30000ms);
    EXPECT_TRUE(run.status.exited) << run.err;
    static const std::regex otherDrive(R"([B-Z]:\\)");
    Checked c;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) c.summary = line;
        if (line.rfind("wrong: ", 0) != 0) continue;
        if (!file.empty() && line.find(file) != std::string::npos) c.namesFile = true;
        if (std::regex_search(line, otherDrive)) c.namesOtherDrive = true;
    }
    return c;
}

TEST(CheckFigures, CheckFindsWhatTheReadmesTableSays) {
    const std::string readme = Readme();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(readme, m,
                                  std::regex(R"(\| the demo data [^|]*\| (nothing wrong in \d+ files) \|)")))
        << "no demo data row in README.md";
    const std::string demoSays = m[1];
    ASSERT_TRUE(std::regex_search(
        readme, m,
        std::regex(R"(\| each of the (\d+) corpus seeds \| what is wrong with that file or )"
                   R"(with what it names \((\d+) seeds\) or nothing \((\d+)\) \|)")))
        << "no corpus row in README.md";
    const int seedsSaid = std::stoi(m[1]), wrongSaid = std::stoi(m[2]), soundSaid = std::stoi(m[3]);
    ASSERT_TRUE(
        std::regex_search(readme, m, std::regex(R"(\| 100 people [^|]*\| (nothing wrong in \d+ files) \|)")))
        << "no hundred-person row in README.md";
    const std::string hundredSays = m[1];

    PtyTerminal dir;
    const fs::path demo = dir.Dir() / "demo";
    ASSERT_EQ(RunWithoutTerminal(NU_DEMO_DATA, {"demo"}, dir.Dir()).status.code, 0);
    EXPECT_EQ(Check(demo).summary, demoSays);

    // Each seed in place of its file in a copy of the demo data: a finding about that very file or,
    // for a configuration, about the folders it names (not the demo's), or nothing wrong at all.
    const std::pair<const char*, const char*> kinds[] = {{"config", "NU2-FIG.CNF"},
                                                         {"personnel", "PEOPLE/DIETPRS.PRS"},
                                                         {"person_data", "PEOPLE/ANNS.PRS"},
                                                         {"food", "FOOD/CATTY.DAT"}};
    int seeds = 0, wrong = 0, sound = 0;
    for (const auto& [kind, target] : kinds) {
        for (const auto& seed : fs::directory_iterator(fs::path(NU_SOURCE_DIR) / "fuzz/corpus" / kind)) {
            SCOPED_TRACE(seed.path().string());
            const fs::path set = dir.Dir() / "set";
            fs::remove_all(set);
            fs::copy(demo, set, fs::copy_options::recursive);
            fs::copy_file(seed.path(), set / target, fs::copy_options::overwrite_existing);
            const Checked c = Check(set, fs::path(target).filename().string());
            ++seeds;
            if (c.summary.rfind("nothing wrong in ", 0) == 0) {
                ++sound;
            } else {
                ++wrong;
                EXPECT_TRUE(c.namesFile || (std::string(kind) == "config" && c.namesOtherDrive)) << c.summary;
            }
        }
    }
    EXPECT_EQ(seeds, seedsSaid);
    EXPECT_EQ(wrong, wrongSaid);
    EXPECT_EQ(sound, soundSaid);

    const fs::path hundred = dir.Dir() / "hundred";
    ASSERT_EQ(RunWithoutTerminal(NU_PEOPLE_SET, {hundred.string(), "100"}, dir.Dir(), 60000ms).status.code,
              0);
    EXPECT_EQ(Check(hundred).summary, hundredSays);
}

}  // namespace
}  // namespace nu::e2e
