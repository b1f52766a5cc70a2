// After each option that destroys data, the menu says on its free rows what was done and the
// command that undoes it, until the next key; the command shown puts every file back.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

const build::Person Ann{"ANN", "SMITH", "ROSE", "ANN"};
const build::Person Bob{"BOB", "JONES", "", "BOB"};

const std::vector<std::string> Files = {"NU2-FIG.CNF", "DIETPRS.PRS", "ANN.PRS",   "BOB.PRS",
                                        "ANN.ALL",     "CATTY.DAT",   "FRUIT.DAT", "VEG.DAT"};

void WriteFiles(PtyTerminal& t) {
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile({Ann, Bob}));
    build::Day day{};
    day[1] = 1500;
    day[2] = 150;
    t.WriteFile("ANN.PRS", build::PersonDataFile(std::vector<build::Day>(371, day)));
    t.WriteFile("BOB.PRS", build::PersonDataFile());
    t.WriteFile("ANN.ALL", "other programs' data");
    t.WriteFile("CATTY.DAT", build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}}));
    t.WriteFile("FRUIT.DAT", "fruit");
    t.WriteFile("VEG.DAT", "veg");
}

int TodaysDayOfYear() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_yday + 1;
}

// Two days back from today where the year allows it, else two days on: three days zeroed.
const int Today = TodaysDayOfYear();
const int FirstZeroed = Today >= 3 ? Today - 2 : Today;

void Press(PtyTerminal& t, Key k, int times) {
    for (int i = 0; i < times; ++i) {
        t.Send(k);
        t.WaitQuiet();
    }
}

struct Step {
    std::string shown;  // waited for anywhere on the screen
    std::function<void(PtyTerminal&)> act;
};

std::function<void(PtyTerminal&)> Typed(std::string text) {
    return [text](PtyTerminal& t) { t.Type(text); };
}

struct Case {
    const char* what;
    std::vector<Step> steps;  // from the menu
    std::string row24, row25;
};

const std::string Menu = "What would you like to do?";

const std::vector<Case> Cases = {
    {"option 1.3, days set to zero",
     {{Menu, Typed("1")},
      {"Select new person to work", Typed("2\r")},
      {"What do you want to do?", Typed("3")},
      {"start setting data to zero?",
       [](PtyTerminal& t) {
           Press(t, Key::Down, Today - FirstZeroed);
           t.Send(Key::Enter);
       }},
      {"stop setting data to zero?",
       [](PtyTerminal& t) {
           Press(t, Key::Up, 2);  // the dialogue opens on the first day
           t.Send(Key::Enter);
       }}},
     "Days " + std::to_string(FirstZeroed) + " to " + std::to_string(FirstZeroed + 2) +
         " of ANN SMITH set to zero; nutrona-util restore ANN.PRS undoes it",
     ""},
    {"option 2, a person removed",
     {{Menu, Typed("2")},
      {"Select new person to work", Typed("2\r")},
      {"Are you sure you want me to remove ANN SMITH", Typed("y")}},
     "ANN SMITH removed;",
     "nutrona-util restore DIETPRS.PRS, restore ANN.PRS and restore ANN.ALL undo it"},
    {"option 3, a food category removed",
     {{Menu, Typed("3")}, {"which food do you want to remove", Typed("2\r")}, {"Are you sure", Typed("y")}},
     "Food category FRUITS removed;",
     "nutrona-util restore CATTY.DAT and restore FRUIT.DAT undo it"},
    {"option 7.1, a new configuration",
     {{Menu, Typed("7")},
      {"What is your desire?", Typed("1")},
      {"Overwrite it?", Typed("y")},
      {"F10 = complete", [](PtyTerminal& t) { t.Send(Key::F10); }}},
     "New configuration saved; nutrona-util restore NU2-FIG.CNF undoes it",
     ""},
    {"option 7.2, a new personnel directory",
     {{Menu, Typed("7")}, {"What is your desire?", Typed("2")}, {"Erase it?", Typed("y")}},
     "New personnel directory started; nutrona-util restore DIETPRS.PRS undoes it",
     ""},
    {"option 7.3, a new food directory",
     {{Menu, Typed("7")}, {"What is your desire?", Typed("3")}, {"erase it?", Typed("y")}},
     "New food directory started; nutrona-util restore CATTY.DAT undoes it",
     ""},
};

TEST(WhatWasDone, TheMenuSaysWhatEachDestructiveOptionDidAndTheCommandShownUndoesIt) {
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.what);
        PtyTerminal t;
        WriteFiles(t);
        std::map<std::string, std::string> before;
        for (const std::string& f : Files) before[f] = t.ReadFile(f);
        ASSERT_TRUE(StartAtMenu(t));
        for (const Step& step : c.steps) {
            ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, step.shown); })) << step.shown << "\n"
                                                                                  << t.Dump();
            step.act(t);
        }
        // Back at the menu, with the line on its free rows, in the terminal as its bytes drew it.
        ASSERT_TRUE(t.WaitFor([&] { return MenuComplete(t) && t.Row(24) == c.row24; })) << t.Dump();
        EXPECT_EQ(t.Row(25), c.row25);
        EXPECT_TRUE(ShowsIn(t, 24, 1, c.row24, 14, 0));
        EXPECT_EQ(t.Row(23), "GREEN" + HotKeyHint) << "the keyboard block stays whole";
        std::map<std::string, std::string> after;
        for (const std::string& f : Files) after[f] = t.Exists(f) ? t.ReadFile(f) : "(gone)";
        EXPECT_NE(before, after) << "the option changed something";

        // The next key takes it away; the menu stays as it was.
        t.Send(Key::Down);
        ASSERT_TRUE(t.WaitFor([&] { return t.Row(24).empty() && t.Row(25).empty(); })) << t.Dump();
        EXPECT_EQ(HighlightedOption(t), 2);
        t.Ctrl('c');
        ExitStatus status;
        ASSERT_TRUE(t.WaitExit(status));

        // Every restore the line names, run as the user would, brings each file back as it was.
        const std::string undo = c.row24 + " " + c.row25;
        const std::regex restore("restore ([A-Z0-9.-]+)");
        int restores = 0;
        for (auto m = std::sregex_iterator(undo.begin(), undo.end(), restore); m != std::sregex_iterator();
             ++m) {
            PlainRun run = RunWithoutTerminal(NU_BINARY, {"restore", (*m)[1].str()}, t.Dir());
            EXPECT_EQ(run.status.code, 0) << run.out << run.err;
            ++restores;
        }
        EXPECT_GT(restores, 0);
        for (const std::string& f : Files) {
            ASSERT_TRUE(t.Exists(f)) << f;
            EXPECT_EQ(t.ReadFile(f), before[f]) << f;
        }
    }
}

// With backups off nothing can be restored, and the line says so instead of naming a command.
TEST(WhatWasDone, WithBackupsOffTheLineSaysNoCopyWasKept) {
    PtyTerminal t;
    WriteFiles(t);
    t.WriteFile("NUTRUTIL.INI", "BackupFolder = none\n");
    ASSERT_TRUE(StartAtMenu(t));
    t.Type("7");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "What is your desire?"); })) << t.Dump();
    t.Type("2");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "Erase it?"); })) << t.Dump();
    t.Type("y");
    ASSERT_TRUE(t.WaitFor([&] {
        return MenuComplete(t) &&
               t.Row(24) == "New personnel directory started; no copy was kept (backups are off)";
    })) << t.Dump();
}

}  // namespace
}  // namespace nu::e2e
