// Ending from outside: SIGTERM, SIGHUP and SIGINT, and the terminal lost under the program, at the
// main menu and inside each dialogue. The program ends, gives the terminal back where one remains,
// changes no file, and waits without spending CPU time.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "builders.h"
#include "program.h"
#include "pty_terminal.h"

namespace nu::e2e {
namespace {

void WriteFiles(PtyTerminal& t, bool passwords = false) {
    build::Config c;
    c.peoplePath = "PEOPLE\\";
    c.foodPath = "FOOD\\";
    c.passwordRequired = passwords ? "Y" : "N";
    c.masterPassword = "OWL";
    t.WriteFile("NU2-FIG.CNF", build::ConfigFile(c));
    t.WriteFile("PEOPLE/DIETPRS.PRS",
                build::PersonnelFile({{"ANN", "SMITH", "ROSE", "ANN"}, {"BO", "BROWN", "", "BO"}}));
    // 74 day records, all default except the last, index 73.
    std::vector<build::Day> days(74);
    days[73] = build::Day{9, 2100, 161, 1900, 55};
    t.WriteFile("PEOPLE/ANN.PRS", build::PersonDataFile(days));
    t.WriteFile("FOOD/CATTY.DAT", build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}}));
    t.WriteFile("FOOD/FRUIT.DAT", "fruit foods");
}

// Maps each regular file's relative path to its bytes, so comparing two maps shows a file added,
// removed or changed. Directories and timestamps do not count.
std::map<std::string, std::string> Files(const PtyTerminal& t) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(t.Dir()))
        if (e.is_regular_file())
            out[std::filesystem::relative(e.path(), t.Dir()).string()] =
                t.ReadFile(std::filesystem::relative(e.path(), t.Dir()).string());
    return out;
}

// User and system CPU time of a process, in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The second field is the program name in parentheses, which may itself hold blanks or ')'.
    // Cutting after the last ')' and its blank makes the first word read field 3: "12 (a b) S 1"
    // leaves "S 1". An empty stat makes substr throw, since npos + 2 wraps to 1.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    // `i` is the field's number in the stat line, counted from 1; 14 is user time and 15 system
    // time.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) stime = std::stol(field);
    }
    return utime + stime;
}

struct Place {
    std::string name;
    // Runs with the main menu showing, or straight after the start when `passwords` is set. A
    // failed ASSERT inside returns only from the lambda, so the test itself still waits for
    // `shows`.
    std::function<void(PtyTerminal&)> reach;
    std::string shows;  // the text that says the program waits there
    bool passwords = false;
};

// Waits for the answer to one step before the caller sends the next, so that keys are not typed
// ahead of the screen they are meant for.
void Keys(PtyTerminal& t, const std::string& typed, const std::string& waitFor) {
    t.Type(typed);
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, waitFor); })) << t.Dump();
}

const std::vector<Place> Places = {
    {"the main menu", [](PtyTerminal&) {}, "What would you like to do?"},
    {"the settings form", [](PtyTerminal& t) { t.Type("4"); }, "F10 = complete"},
    {"the person list", [](PtyTerminal& t) { t.Type("1"); }, "Select new person to work"},
    {"the date dialogue",
     [](PtyTerminal& t) {
         Keys(t, "1", "Select new person to work");
         t.Type("2");
         t.Send(Key::Enter);
         ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "What do you want to do?"); })) << t.Dump();
         // The last key is not waited for here; the test does that through `shows`.
         t.Type("2");
     },
     "What date do you want to change data items on?"},
    {"the day items form",
     [](PtyTerminal& t) {
         Keys(t, "1", "Select new person to work");
         t.Type("2");
         t.Send(Key::Enter);
         ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "What do you want to do?"); })) << t.Dump();
         Keys(t, "2", "What date do you want to change data items on?");
         t.Send(Key::Enter);
     },
     "Reserved for program"},
    {"the removal question",
     [](PtyTerminal& t) {
         // Stops with the question unanswered, so both people must still be on file afterwards.
         Keys(t, "2", "Select new person to work");
         t.Type("2");
         t.Send(Key::Enter);
     },
     "Are you sure you want me to remove ANN SMITH"},
    {"the food list", [](PtyTerminal& t) { t.Type("3"); }, "which food do you want to remove"},
    {"the disk dialogue", [](PtyTerminal& t) { t.Type("9"); }, "NUTR.EXE is not on this disk"},
    {"the disk change prompt", [](PtyTerminal& t) { t.Type("5"); }, "Put disk that you want an updated"},
    {"the new files menu", [](PtyTerminal& t) { t.Type("7"); }, "What is your desire?"},
    {"the directory choice", [](PtyTerminal& t) { t.Type("6"); }, "Which data file subdirectory"},
    {"the master password", [](PtyTerminal&) {}, "Master password:", true},
};

// Runs a fresh terminal and program for each pair: 12 places times 4 endings, 48 runs.
TEST(EndedFromOutside, AtEveryWaitEndsRestoresTheTerminalAndTouchesNoFile) {
    struct Ending {
        const char* name;
        int signal;  // 0: the terminal is lost
    };
    const Ending endings[] = {
        {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}, {"SIGINT", SIGINT}, {"terminal lost", 0}};
    for (const Place& place : Places) {
        for (const Ending& ending : endings) {
            SCOPED_TRACE(place.name + std::string(", ") + ending.name);
            PtyTerminal t;
            WriteFiles(t, place.passwords);
            // Taken before the program starts, so a write during start-up or on the way to the
            // place would also show.
            const auto before = Files(t);
            // With a password required the run stops at its prompt, so there is no menu to wait
            // for yet.
            if (place.passwords)
                t.Start();
            else
                ASSERT_TRUE(StartAtMenu(t));
            place.reach(t);
            ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, place.shows); })) << t.Dump();
            // Lets the drawing finish, so that its CPU time is not counted as idle time below.
            t.WaitQuiet();

            // Waiting is blocking: over a quiet spell the program spends no CPU time to speak of.
            // Once for each wait; how the run is ended afterwards does not change the waiting.
            if (&ending == &endings[0]) {
                const long idleFrom = CpuTicks(t.Pid());
                t.WaitQuiet(300ms);
                // At the usual 100 ticks a second, a busy loop would use about 30 ticks in 300 ms;
                // 2 leaves room for rounding.
                EXPECT_LE(CpuTicks(t.Pid()) - idleFrom, 2) << "spins while it waits";
            }

            if (ending.signal != 0)
                t.Signal(ending.signal);
            else
                t.Hangup();
            ExitStatus st;
            ASSERT_TRUE(t.WaitExit(st)) << "still running\n" << t.Dump();
            if (ending.signal != 0) {
                // Either death by the signal itself or the shell's convention for it is accepted:
                // SIGTERM, 15, gives code 143.
                EXPECT_TRUE((st.signaled && st.signal == ending.signal) ||
                            (st.exited && st.code == 128 + ending.signal))
                    << "exited " << st.exited << " code " << st.code << " signal " << st.signal;
                EXPECT_TRUE(t.TermiosBack());
                EXPECT_FALSE(t.AltScreen());
                EXPECT_TRUE(t.CursorVisible());
            } else {
                // With the terminal gone there are no modes or screen to restore, so just the end
                // itself is checked.
                EXPECT_TRUE(st.exited || st.signaled);
            }
            EXPECT_EQ(Files(t), before);
        }
    }
}

}  // namespace
}  // namespace nu::e2e
