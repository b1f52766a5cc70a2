// Killed mid-save: SIGKILL lands at many points while the program saves the configuration and
// writes records, and every file must then be whole, holding either what it held before the save
// that was cut off or what that save put there, never part of one save beside part of another.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "builders.h"
#include "files/config.h"
#include "program.h"
#include "pty_terminal.h"
#include "state.h"
#include "store/config.h"
#include "store/trap.h"

namespace nu::e2e {
namespace {

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int StrayTempFiles(const std::filesystem::path& dir) {
    int n = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.path().filename().string().rfind(".nutrona-", 0) == 0) ++n;
    return n;
}

struct NoKeys : Keyboard {
    KeyEvent Next() override { _exit(3); }
    LockState Locks() override { return {}; }
};
struct March15 : Clock {
    Date Today() override { return {3, 15, 1991}; }
};
struct NoExec : Process {
    int Exec(const std::string&) override { return 1; }
};

ConfigRecord Settings(const std::string& name, const std::string& path) {
    ConfigRecord c;
    c.defaultLastName = build::Pad(name, 25);
    c.defaultFirstName = build::Pad("FIRST " + name, 25);
    c.defaultPassword = "PW      ";
    c.defaultDataFile = build::Pad(name, 8);
    c.masterPassword = "MAGPIE  ";
    c.passwordRequired = "N";
    c.foodPath = path + "FOOD\\";
    c.peoplePath = path + "PEOPLE\\";
    return c;
}

// The writer that gets killed: the program's own configuration save and record writes, over and
// over, alternating between two versions of each.
[[noreturn]] void SaveForever(const std::string& dir, const ConfigRecord& a, const ConfigRecord& b,
                              const std::string& dayA, const std::string& dayB, const std::string& personA,
                              const std::string& personB) {
    TextScreen screen;
    NoKeys keys;
    March15 clock;
    NoExec process;
    nu::Settings settings;
    Files files({}, dir);
    ProgramState s(screen, keys, files, clock, process, settings);
    for (unsigned i = 0;; ++i) {
        s.config.Config = i % 2 ? b : a;
        OpenConfigFile(s, MissingFile::Ask);
        WriteConfig(s, MissingFile::Ask, std::nullopt);
        files.OpenRecords("PEOPLE\\ANN.PRS", 60);
        files.WriteRecord(74, i % 2 ? dayB : dayA);
        files.Sync();
        files.OpenRecords("PEOPLE\\DIETPRS.PRS", 68);
        files.WriteRecord(2, i % 2 ? personB : personA);
        files.WriteRecord(1, build::PersonnelHeader(i % 2 ? " 3" : "  3"));
        files.Sync();
        files.Close();
    }
}

TEST(KilledMidSave, EveryFileIsWholeOldOrNew) {
    char tmpl[] = "/tmp/nutrona-crash-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string tail = "records 8 and on belong to another program\r\n";
    const ConfigRecord a = Settings("ALPHA", "C:\\DIET\\"), b = Settings("BRAVO", "D:\\");
    const std::string cnfA = ConfigBytes(a, "VERSION 2.3A", "03-15-1991") + tail;
    const std::string cnfB = ConfigBytes(b, "VERSION 2.3A", "03-15-1991") + tail;
    const std::string dayA = build::DayRecord(build::Day{1, 2000, 150, 1800, 40}),
                      dayB = build::DayRecord(build::Day{-1, -2000, -150, -1800, -40, 7, 7, 7});
    const std::string personA = build::PersonnelRecord({"ANN", "SMITH", "ROSE", "ANN"}),
                      personB = build::PersonnelRecord({"ANNE-MARIE", "SMITH-JONES", "LILY", "ANNEM"});
    const std::string people =
        build::PersonnelFile({{"ANN", "SMITH", "ROSE", "ANN"}, {"BO", "BROWN", "", "BO"}});
    const std::string data = build::PersonDataFile();

    std::filesystem::create_directories(dir / "PEOPLE");
    std::ofstream(dir / "NU2-FIG.CNF", std::ios::binary) << cnfA;
    std::ofstream(dir / "PEOPLE/DIETPRS.PRS", std::ios::binary) << people;
    std::ofstream(dir / "PEOPLE/ANN.PRS", std::ios::binary) << data;

    int killPoints = 0, stray = 0;
    for (int i = 0; i < 150; ++i) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) SaveForever(dir.string(), a, b, dayA, dayB, personA, personB);
        // Kill points spread over the first 25 ms, each a different phase of the loop.
        std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 25000));
        ::kill(pid, SIGKILL);
        int raw = 0;
        ::waitpid(pid, &raw, 0);
        ASSERT_TRUE(WIFSIGNALED(raw)) << "the writer ended by itself";
        ++killPoints;
        SCOPED_TRACE("kill point " + std::to_string(i));

        const std::string cnf = Slurp(dir / "NU2-FIG.CNF");
        ASSERT_TRUE(cnf == cnfA || cnf == cnfB) << "torn configuration of " << cnf.size() << " bytes";
        const std::string d = Slurp(dir / "PEOPLE/ANN.PRS");
        ASSERT_EQ(d.size(), data.size());
        const std::string day = d.substr(73 * 60, 60);
        ASSERT_TRUE(day == data.substr(73 * 60, 60) || day == dayA || day == dayB)
            << "half-written day record";
        ASSERT_EQ(d.substr(0, 73 * 60) + d.substr(74 * 60), data.substr(0, 73 * 60) + data.substr(74 * 60));
        const std::string p = Slurp(dir / "PEOPLE/DIETPRS.PRS");
        ASSERT_EQ(p.size(), people.size());
        const std::string header = p.substr(0, 68), person = p.substr(68, 68);
        // The header and the record are written together: a new record under an old count is a torn save.
        ASSERT_TRUE((header == build::PersonnelHeader("  3") && person == personA) ||
                    (header == build::PersonnelHeader(" 3") && person == personB))
            << "the count and the record of one save do not belong together";
        ASSERT_EQ(p.substr(136), people.substr(136));
        stray += StrayTempFiles(dir);
        // Only a kill between naming the scratch copy and the rename leaves it; the next save makes its own.
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().filename().string().rfind(".nutrona-", 0) == 0) std::filesystem::remove(e.path());
    }
    ::testing::Test::RecordProperty("killPoints", killPoints);
    ::testing::Test::RecordProperty("strayTempFiles", stray);
    // The new contents stay nameless while they are written, so kills rarely leave a scratch file.
    EXPECT_LT(stray, killPoints / 10);
    std::filesystem::remove_all(dir);
}

// The same through the real program: option 4 saved with F10 and killed at once or a little later.
TEST(KilledMidSave, TheProgramsOwnSaveLeavesTheOldOrTheNewConfiguration) {
    build::Config c;
    c.peoplePath = "PEOPLE\\";
    c.foodPath = "FOOD\\";
    c.savedDate = "01-02-1990";
    const std::string tail = "kept\r\n";
    const std::string old = build::ConfigFile(c) + tail;
    std::time_t now = std::time(nullptr);
    char date[16];
    std::strftime(date, sizeof date, "%m-%d-%Y", std::localtime(&now));
    build::Config saved = c;
    saved.savedDate = date;
    const std::string fresh = build::ConfigFile(saved) + tail;
    int killedOld = 0, killedNew = 0;
    for (int delayUs : {0, 50, 100, 200, 400, 700, 1000, 1500, 2500, 4000, 6000, 10000}) {
        SCOPED_TRACE("killed " + std::to_string(delayUs) + " us after F10");
        PtyTerminal t;
        t.WriteFile("NU2-FIG.CNF", old);
        ASSERT_TRUE(StartAtMenu(t));
        t.Type("4");
        ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "F10 = complete"); })) << t.Dump();
        t.WaitQuiet();
        t.Send(Key::F10);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        t.Signal(SIGKILL);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st));
        const std::string shown = t.ReadFile("NU2-FIG.CNF");
        EXPECT_TRUE(shown == old || shown == fresh) << "torn configuration of " << shown.size() << " bytes";
        (shown == old ? killedOld : killedNew) += 1;
    }
    ::testing::Test::RecordProperty("killedBeforeTheSave", killedOld);
    ::testing::Test::RecordProperty("killedAfterTheSave", killedNew);
}

}  // namespace
}  // namespace nu::e2e
