// Two copies of the program on the same files, in two terminals, answering their removal
// questions at the same moment: no update is lost and no listed person loses a data file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

const build::Person Ann{"ANN", "SMITH", "ROSE", "ANN"};
const build::Person Bob{"BOB", "JONES", "", "BOB"};
const build::Person Cat{"CAT", "WHITE", "PURR", "CAT"};

// Starts the program in `t` but in `dir`, the other terminal's directory.
void StartIn(PtyTerminal& t, const std::filesystem::path& dir) {
    StartOptions o;
    o.args = {"-c", "cd '" + dir.string() + "' && exec " NU_BINARY};
    t.Start("/bin/sh", o);
}

::testing::AssertionResult ToQuestion(PtyTerminal& t, const std::string& entry, const std::string& name) {
    if (!WaitForMenu(t)) return ::testing::AssertionFailure() << "no menu\n" << t.Dump();
    t.Type("2");
    if (!t.WaitForText(4, 1, "Select new person to work"))
        return ::testing::AssertionFailure() << "no list\n" << t.Dump();
    t.WaitQuiet();
    t.Type(entry);
    t.Send(Key::Enter);
    if (!t.WaitFor([&] { return ScreenContains(t, "Are you sure you want me to remove " + name); }))
        return ::testing::AssertionFailure() << "no question\n" << t.Dump();
    t.WaitQuiet();
    return ::testing::AssertionSuccess();
}

// The people listed, by data file name.
std::vector<std::string> Listed(const std::string& d) {
    std::vector<std::string> out;
    int count = std::atoi(d.substr(0, 25).c_str());
    for (int k = 2; k <= count && static_cast<size_t>(k) * 68 <= d.size(); ++k) {
        std::string stem = d.substr(static_cast<size_t>(k - 1) * 68 + 58, 8);
        out.push_back(stem.substr(0, stem.find(' ')));
    }
    return out;
}

TEST(TwoCopies, RemovalsAtTheSameMomentLoseNoUpdateAndLeaveNoListedPersonWithoutData) {
    struct Case {
        const char* what;
        std::string firstEntry, firstName, secondEntry, secondName;
    };
    const Case cases[] = {{"the same person", "2", "ANN SMITH", "2", "ANN SMITH"},
                          {"two different people", "2", "ANN SMITH", "3", "BOB JONES"}};
    for (const Case& c : cases) {
        int bothRemoved = 0, secondRefused = 0, rounds = 0;
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            PtyTerminal a, b;
            WriteConfig(a);
            a.WriteFile("DIETPRS.PRS", build::PersonnelFile({Ann, Bob, Cat}));
            for (const char* f : {"ANN", "BOB", "CAT"}) {
                a.WriteFile(std::string(f) + ".PRS", build::PersonDataFile());
                a.WriteFile(std::string(f) + ".ALL", "other programs' data");
            }
            a.Start();
            StartIn(b, a.Dir());
            ASSERT_TRUE(ToQuestion(a, c.firstEntry, c.firstName));
            ASSERT_TRUE(ToQuestion(b, c.secondEntry, c.secondName));
            a.Type("y");
            b.Type("y");
            for (PtyTerminal* t : {&a, &b})
                // Back at the menu, ended with a report, or waiting on the notice that it changed nothing.
                ASSERT_TRUE(t->WaitFor(
                    [&] { return MenuComplete(*t) || !t->Running() || ScreenContains(*t, "PRESS ANY KEY"); },
                    8000ms))
                    << t->Dump();
            ++rounds;
            const std::vector<std::string> listed = Listed(a.ReadFile("DIETPRS.PRS"));
            for (const std::string& stem : listed)
                EXPECT_TRUE(a.Exists(stem + ".PRS")) << stem << " listed, no data";
            auto isListed = [&](const std::string& s) {
                return std::find(listed.begin(), listed.end(), s) != listed.end();
            };
            // Whoever was removed is gone from the list; whoever was not keeps the data file.
            for (const std::string stem : {"ANN", "BOB", "CAT"})
                EXPECT_EQ(isListed(stem), a.Exists(stem + ".PRS")) << stem;
            auto refusedIn = [](const PtyTerminal& t) {
                return ScreenContains(t, "was changed by another copy") ||
                       ScreenContains(t, "The personnel file has changed") ||
                       ScreenContains(t, "is in use by another copy");
            };
            const bool aRefused = refusedIn(a), bRefused = refusedIn(b);
            EXPECT_TRUE(isListed("CAT"));
            if (std::string(c.what) == "two different people") {
                // Each removal is made, or its copy says why not: none is lost without a word.
                EXPECT_TRUE(!isListed("ANN") || aRefused) << a.Dump();
                EXPECT_TRUE(!isListed("BOB") || bRefused) << b.Dump();
                EXPECT_FALSE(aRefused && bRefused) << "one of the two always gets through";
                if (aRefused || bRefused)
                    ++secondRefused;
                else
                    ++bothRemoved;
            } else {
                // Ann goes once; the copy that came second says the file changed.
                EXPECT_FALSE(isListed("ANN"));
                EXPECT_TRUE(isListed("BOB"));
                EXPECT_EQ(listed.size(), 2u) << "one removal of Ann, not two";
                EXPECT_TRUE(aRefused != bRefused) << a.Dump() << b.Dump();
                secondRefused += aRefused || bRefused ? 1 : 0;
            }
        }
        std::cout << "[ copies   ] " << c.what << ": " << rounds << " rounds, " << bothRemoved
                  << " with both removals made, " << secondRefused << " with one copy refused, saying why\n";
    }
}

// Holds the directory lock a save takes, as another copy in the middle of its save would, until
// the end of the test: for the program under test, a lock that is never given back.
class OutsideLock {
  public:
    explicit OutsideLock(const std::filesystem::path& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {
        EXPECT_GE(fd_, 0);
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    ~OutsideLock() { ::close(fd_); }
    OutsideLock(const OutsideLock&) = delete;
    OutsideLock& operator=(const OutsideLock&) = delete;

  private:
    int fd_;
};

// Option 8 up to its save: Bob chosen as the default person, the save under way.
::testing::AssertionResult ToTheSave(PtyTerminal& t) {
    if (!WaitForMenu(t)) return ::testing::AssertionFailure() << "no menu\n" << t.Dump();
    t.Type("8");
    if (!t.WaitForText(4, 1, "Select new person to work")) return ::testing::AssertionFailure() << t.Dump();
    t.WaitQuiet();
    t.Type("3");
    t.Send(Key::Enter);
    return ::testing::AssertionSuccess();
}

TEST(TwoCopies, ALockNeverGivenBackStopsTheSaveAfterItsWaitAndTheRunGoesOn) {
    PtyTerminal t;
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile({Ann, Bob, Cat}));
    const std::string before = t.ReadFile("NU2-FIG.CNF");
    t.Start();
    OutsideLock other(t.Dir());
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(ToTheSave(t));
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "is in use by another copy"); }, 8000ms))
        << t.Dump();
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000)) << "it waited first";
    EXPECT_TRUE(
        ScreenContains(t, "NU2-FIG.CNF is in use by another copy of the program; nothing was changed"))
        << t.Dump();
    EXPECT_TRUE(ScreenContains(t, "PRESS ANY KEY"));
    t.Type("x");
    EXPECT_TRUE(WaitForMenu(t)) << t.Dump();
    EXPECT_TRUE(t.Running());
    EXPECT_EQ(t.ReadFile("NU2-FIG.CNF"), before);
}

TEST(TwoCopies, ASignalDuringTheLockWaitEndsTheRunWithTheTerminalBackAndNothingChanged) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGHUP");
        PtyTerminal t;
        WriteConfig(t);
        t.WriteFile("DIETPRS.PRS", build::PersonnelFile({Ann, Bob, Cat}));
        const std::string before = t.ReadFile("NU2-FIG.CNF");
        t.Start();
        OutsideLock other(t.Dir());
        ASSERT_TRUE(ToTheSave(t));
        t.WaitQuiet(200ms);  // the save is waiting on the lock
        t.Signal(sig);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st, 5000ms)) << t.Dump();
        EXPECT_TRUE((st.signaled && st.signal == sig) || (st.exited && st.code == 128 + sig))
            << "exited " << st.exited << " code " << st.code << " signal " << st.signal;
        EXPECT_TRUE(t.TermiosBack());
        EXPECT_FALSE(t.AltScreen());
        EXPECT_EQ(t.ReadFile("NU2-FIG.CNF"), before);
        for (const auto& e : std::filesystem::directory_iterator(t.Dir()))
            EXPECT_EQ(e.path().filename().string().rfind(".nutrona-", 0), std::string::npos) << e.path();
    }
}

}  // namespace
}  // namespace nu::e2e
