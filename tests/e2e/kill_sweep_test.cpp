// Killed at every call that changes a file: the real program runs each writing option under strace,
// once to count its file-changing system calls and then once for each of them, killed with SIGKILL
// as that call is entered. Then the program is started again, on a copy of what the kill left, to
// its menu. Afterwards every file must be as it was or as the whole option leaves it (so no intent
// record is left), the directories must list no person or category whose file is gone, and no
// file the option was to remove may be left unlisted. The backup folder may
// hold copies by then, but only whole ones of the files as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/disk/files.h"
#include "program.h"

namespace nu::e2e {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

// The test checks this exact path with access() before it starts, and RunUnderStrace launches the
// program through it.
const char* const Strace = "/usr/bin/strace";
// What changes a file or a directory; openat only where it creates (O_CREAT, O_TMPFILE).
const std::vector<std::string> Calls = {"pwrite64",  "write",     "fsync",   "fdatasync", "linkat",
                                        "renameat",  "renameat2", "rename",  "unlinkat",  "unlink",
                                        "ftruncate", "fchmod",    "mkdirat", "mkdir",     "openat"};
// The trailing slash matters: Backups and the name pattern match this as a prefix, so a file
// beside the folder whose name merely starts the same way stays a data file.
const std::string BackupDir = "NUTRONA-BACKUP/";

// Maps each regular file under `dir`, by relative path, to its bytes. Files whose own name starts
// with .nutrona- are left out, in subfolders too, and are added to `scratch`. The count is never
// reset here, so the caller must start it at 0. Empty directories leave no trace in the result.
Tree Snapshot(const fs::path& dir, int* scratch = nullptr) {
    Tree t;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), dir).string();
        if (e.path().filename().string().rfind(".nutrona-", 0) == 0) {
            if (scratch) ++*scratch;
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        t[rel] = ss.str();
    }
    return t;
}

// Takes the backup folder's files out of the tree: what is left are the data files.
Tree Backups(Tree& t) {
    // The entry is copied before it is erased, and erase hands back the next iterator, so the walk
    // stays valid while the caller's tree shrinks. Trees can be compared with each other only
    // after this has been done to each of them.
    Tree out;
    for (auto it = t.begin(); it != t.end();) {
        if (it->first.rfind(BackupDir, 0) == 0) {
            out.insert(*it);
            it = t.erase(it);
        } else {
            ++it;
        }
    }
    return out;
}

// Each copy is named after a file of `old` plus the time, and holds that file's old bytes whole.
std::string BrokenBackups(const Tree& backups, const Tree& old) {
    // The first group takes as much as it can and then backs off until a dot, the time and an
    // optional counter fit the end. A copy named ANN.PRS, dot, time, -2 therefore yields ANN.PRS.
    // The folder name holds no special regex characters, so it can be joined in unescaped.
    static const std::regex named("^" + BackupDir + R"((.+)\.\d{4}-\d\d-\d\dT\d{6}(-\d+)?$)");
    std::string problems;
    for (const auto& [name, bytes] : backups) {
        // The log of which option kept each copy is no copy.
        if (name == BackupDir + "KEPT.LOG") continue;
        std::smatch m;
        if (!std::regex_match(name, m, named)) {
            problems += name + " is no backup name; ";
            continue;
        }
        // `old` has had its own backup entries removed by the caller, so this finds only data
        // files.
        auto it = old.find(m[1].str());
        if (it == old.end())
            problems += name + " is a copy of no file that was there; ";
        else if (it->second != bytes)
            problems += name + " holds " + std::to_string(bytes.size()) + " bytes, not the old " + it->first +
                        " (" + std::to_string(it->second.size()) + " bytes); ";
    }
    return problems;
}

// One exchange with the program: the keys are sent only once the text is on the screen and the
// terminal has gone quiet.
struct Step {
    std::string waitFor;  // shown before the keys go
    std::function<void(PtyTerminal&)> keys;
};

struct Scenario {
    std::string name;
    std::function<void(PtyTerminal&)> setup;
    std::vector<Step> steps;
};

// The text is captured by value because the returned function is kept in the scenario table long
// after the parameter is gone.
std::function<void(PtyTerminal&)> Typed(std::string text) {
    return [text](PtyTerminal& t) { t.Type(text); };
}
std::function<void(PtyTerminal&)> Sent(Key k) {
    return [k](PtyTerminal& t) { t.Send(k); };
}
std::function<void(PtyTerminal&)> Pick(std::string number) {
    return [number](PtyTerminal& t) {
        t.Type(number);
        t.Send(Key::Enter);
    };
}

const build::Person Ann{"ANN", "SMITH", "ROSE", "ANN"};
const build::Person Bob{"BOB", "JONES", "", "BOB"};
const build::Person Cat{"CAT", "WHITE", "PURR", "CAT"};

// Each person and category listed here also gets its data file, so the folder satisfies Unlisted
// before the option runs and a complaint afterwards comes from the run.
void People(PtyTerminal& t) {
    WriteConfig(t);
    t.WriteFile("DIETPRS.PRS", build::PersonnelFile({Ann, Bob, Cat}));
    for (const char* f : {"ANN.PRS", "BOB.PRS", "CAT.PRS"}) t.WriteFile(f, build::PersonDataFile());
    t.WriteFile("ANN.ALL", "other programs' data");
    t.WriteFile("CATTY.DAT", build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}}));
    t.WriteFile("FRUIT.DAT", "fruit");
    t.WriteFile("VEG.DAT", "veg");
}

// Every day of the year holds items, so that zeroing any range changes the file.
void PeopleWithDays(PtyTerminal& t) {
    People(t);
    build::Day day{};
    day[1] = 1500;
    day[2] = 150;
    t.WriteFile("ANN.PRS", build::PersonDataFile(std::vector<build::Day>(371, day)));
}

// A file with a second name is rewritten in place under an intent record, not swapped for a new one.
std::function<void(PtyTerminal&)> WithSecondName(std::function<void(PtyTerminal&)> setup, std::string name,
                                                 std::string second) {
    // Setup must come first, since a hard link needs an existing file. Both names appear in
    // Snapshot as separate entries, so each is checked for old or new bytes.
    return [=](PtyTerminal& t) {
        setup(t);
        fs::create_hard_link(t.Dir() / name, t.Dir() / second);
    };
}

// A directory that is not there yet: the option makes it from nothing.
std::function<void(PtyTerminal&)> PeopleWithout(std::string name) {
    return [name](PtyTerminal& t) {
        People(t);
        fs::remove(t.Dir() / name);
    };
}

// Besides opening each scenario, this text tells RunUnderStrace that the option has finished and
// the program is back at the menu. It must stay above the table, which copies it during start-up.
const std::string Menu = "What would you like to do?";

// Each entry runs once to count calls and then once per kill point, so an added step lengthens
// every one of those runs. Choice 2 in the person list is Ann, as the removal prompt confirms by
// naming ANN SMITH.
const std::vector<Scenario> Scenarios = {
    {"option 1.2 (a day's items)",
     People,
     {{Menu, Typed("1")},
      {"Select new person to work", Pick("2")},
      {"What do you want to do?", Typed("2")},
      {"What date do you want to change data items on?", Sent(Key::Enter)},
      {"Reserved for program",
       [](PtyTerminal& t) {
           // Both keys belong to one step because no new text marks the moment between them;
           // waiting for quiet lets the digit be handled before F10.
           t.Type("5");
           t.WaitQuiet();
           t.Send(Key::F10);
       }},
      {"Change another date?", Typed("n")}}},
    {"option 1.3 (a range of days zeroed)",
     PeopleWithDays,
     {{Menu, Typed("1")},
      {"Select new person to work", Pick("2")},
      {"What do you want to do?", Typed("3")},
      {"start setting data to zero?", Sent(Key::Enter)},
      {"stop setting data to zero?", Sent(Key::Enter)}}},
    {"option 2 (remove a person)",
     People,
     {{Menu, Typed("2")},
      {"Select new person to work", Pick("2")},
      {"Are you sure you want me to remove ANN SMITH", Typed("y")}}},
    {"option 3 (remove a food category)",
     People,
     {{Menu, Typed("3")}, {"which food do you want to remove", Pick("2")}, {"Are you sure", Typed("y")}}},
    {"option 4 (settings)", People, {{Menu, Typed("4")}, {"F10 = complete", Sent(Key::F10)}}},
    {"option 5 (configuration to the primary drive)",
     People,
     {{Menu, Typed("5")}, {"Put disk that you want an updated", Sent(Key::Enter)}}},
    {"option 8 (the initial person)", People, {{Menu, Typed("8")}, {"Select new person to work", Pick("3")}}},
    {"option 7.1 (new configuration)",
     People,
     {{Menu, Typed("7")},
      {"What is your desire?", Typed("1")},
      {"Overwrite it?", Typed("y")},
      {"F10 = complete", Sent(Key::F10)}}},
    {"option 7.2 (new personnel directory)",
     People,
     {{Menu, Typed("7")}, {"What is your desire?", Typed("2")}, {"Erase it?", Typed("y")}}},
    {"option 7.3 (new food directory)",
     People,
     {{Menu, Typed("7")}, {"What is your desire?", Typed("3")}, {"erase it?", Typed("y")}}},
    {"option 1.3, the data file with a second name (rewritten in place)",
     WithSecondName(PeopleWithDays, "ANN.PRS", "ANN-COPY.PRS"),
     {{Menu, Typed("1")},
      {"Select new person to work", Pick("2")},
      {"What do you want to do?", Typed("3")},
      {"start setting data to zero?", Sent(Key::Enter)},
      {"stop setting data to zero?", Sent(Key::Enter)}}},
    {"option 2, the personnel directory with a second name (rewritten in place)",
     WithSecondName(People, "DIETPRS.PRS", "PEOPLE.LNK"),
     {{Menu, Typed("2")},
      {"Select new person to work", Pick("2")},
      {"Are you sure you want me to remove ANN SMITH", Typed("y")}}},
    {"option 7.2 (personnel directory where there was none)",
     PeopleWithout("DIETPRS.PRS"),
     {{Menu, Typed("7")}, {"What is your desire?", Typed("2")}}},
    {"option 7.3 (food directory where there was none)",
     PeopleWithout("CATTY.DAT"),
     {{Menu, Typed("7")}, {"What is your desire?", Typed("3")}}},
};

// Runs the scenario under strace; `inject` empty counts the calls into `log`.
Tree RunUnderStrace(const Scenario& sc, const std::string& trace, const std::string& inject,
                    const fs::path& log, Tree* before, int* scratch, bool* killed) {
    PtyTerminal t;
    sc.setup(t);
    if (before) *before = Snapshot(t.Dir());
    StartOptions o;
    o.args = {"-f", "-qq", "-o", log.string(), "-e", "trace=" + trace};
    if (!inject.empty()) o.args.insert(o.args.end(), {"-e", "inject=" + inject});
    o.args.insert(o.args.end(), {"--", NU_BINARY});
    t.Start(Strace, o);
    bool gone = false;
    for (const Step& s : sc.steps) {
        if (!t.WaitFor([&] { return ScreenContains(t, s.waitFor) || !t.Running(); }, 8000ms)) {
            ADD_FAILURE() << sc.name << ": never showed \"" << s.waitFor << "\"\n" << t.Dump();
            break;
        }
        if (!t.Running()) {
            if (inject.empty()) ADD_FAILURE() << sc.name << ": ended by itself\n" << t.Dump();
            gone = true;
            break;
        }
        t.WaitQuiet();
        s.keys(t);
    }
    if (!gone) t.WaitFor([&] { return ScreenContains(t, Menu) || !t.Running(); }, 8000ms);
    if (killed) *killed = !t.Running() || gone;
    t.Signal(SIGKILL);
    ExitStatus st;
    t.WaitExit(st);
    // The next start, on a copy of what the kill left, until it shows the menu: by then every
    // change an intent record describes, in any folder, is finished or undone.
    PtyTerminal next;
    fs::copy(t.Dir(), next.Dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    next.Start();
    if (!next.WaitFor([&] { return ScreenContains(next, Menu) || !next.Running(); }, 8000ms) ||
        !ScreenContains(next, Menu))
        ADD_FAILURE() << sc.name << ": the next start did not reach the menu\n" << next.Dump();
    next.Signal(SIGKILL);
    next.WaitExit(st);
    return Snapshot(next.Dir(), scratch);
}

// The calls of the log that change files, by name, in order.
std::map<std::string, std::vector<int>> ChangingCalls(const fs::path& log) {
    std::map<std::string, std::vector<int>> out;  // name -> the when= numbers that change files
    // Counts each call of a name, including those filtered out below, because strace's when=
    // counts them too. If the first openat only reads and the second has O_CREAT, the result for
    // openat is 2, not 1.
    std::map<std::string, int> seen;
    std::ifstream in(log);
    std::string line;
    // A call that strace splits in two is counted once: its "resumed" line has "<" after the
    // process number and does not match.
    std::regex call(R"(^\d+\s+([a-z0-9_]+)\((.*))");
    std::smatch m;
    while (std::getline(in, line)) {
        if (!std::regex_search(line, m, call)) continue;
        std::string name = m[1];
        int n = ++seen[name];
        if (name == "openat" && m[2].str().find("O_CREAT") == std::string::npos &&
            m[2].str().find("O_TMPFILE") == std::string::npos)
            continue;
        // Writes to the terminal change no file.
        if (name == "write" && (m[2].str().rfind("1,", 0) == 0 || m[2].str().rfind("2,", 0) == 0)) continue;
        out[name].push_back(n);
    }
    return out;
}

// The stems a directory lists: DIETPRS.PRS's data files, CATTY.DAT's categories.
std::set<std::string> Listed(const Tree& t, const std::string& directory) {
    std::set<std::string> stems;
    auto it = t.find(directory);
    if (it == t.end()) return stems;
    const std::string& d = it->second;
    const bool people = directory == "DIETPRS.PRS";
    const size_t length = people ? 68 : 36;
    const int count = std::atoi(d.substr(0, people ? 25 : 8).c_str());
    for (int k = 2; k <= count && static_cast<size_t>(k) * length <= d.size(); ++k) {
        std::string stem = d.substr(static_cast<size_t>(k - 1) * length + (people ? 58 : 0), 8);
        stem.erase(stem.find_last_not_of(' ') + 1);
        stems.insert(stem);
    }
    return stems;
}

// A data file the option was to remove (the whole option leaves none) is gone once its directory
// no longer lists it: the start finishes a removal a kill broke off.
std::string Unremoved(const Tree& after, const Tree& fresh) {
    std::string problems;
    for (const auto& [directory, ext] : {std::pair<std::string, std::string>{"DIETPRS.PRS", ".PRS"},
                                         std::pair<std::string, std::string>{"CATTY.DAT", ".DAT"}}) {
        if (!after.count(directory)) continue;
        const std::set<std::string> listed = Listed(after, directory);
        for (const auto& [name, bytes] : after) {
            if (name == directory || name.find('/') != std::string::npos || fresh.count(name) ||
                name.size() <= ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
                continue;
            if (!listed.count(name.substr(0, name.size() - ext.size())))
                problems += name + " is left, and no entry of " + directory + " names it; ";
        }
    }
    return problems;
}

// Every person or category a directory lists has its file.
std::string Unlisted(const Tree& t) {
    // Both directories are read as fixed-size records, the first of which holds a count that
    // includes itself. A count of 4 therefore means entries 2, 3 and 4.
    std::string problems;
    auto it = t.find("DIETPRS.PRS");
    if (it != t.end()) {
        const std::string& d = it->second;
        // atoi gives 0 when there is no number, so the loop below does not run.
        int count = std::atoi(d.substr(0, 25).c_str());
        // The size test admits only records that are there in full, so a short file is never read
        // past its end.
        for (int k = 2; k <= count && static_cast<size_t>(k) * 68 <= d.size(); ++k) {
            // Record k starts at (k - 1) * 68 and the file stem sits 58 bytes in: for k = 2 that
            // is bytes 126 to 133.
            std::string stem = d.substr(static_cast<size_t>(k - 1) * 68 + 58, 8);
            // For an all-blank field find_last_not_of returns npos, and npos + 1 is 0, so the stem
            // becomes empty; the next line then skips it.
            stem.erase(stem.find_last_not_of(' ') + 1);
            if (!stem.empty() && !t.count(stem + ".PRS"))
                problems += "listed person without " + stem + ".PRS; ";
        }
    }
    it = t.find("CATTY.DAT");
    if (it != t.end()) {
        const std::string& d = it->second;
        int count = std::atoi(d.substr(0, 8).c_str());
        for (int k = 2; k <= count && static_cast<size_t>(k) * 36 <= d.size(); ++k) {
            // Category records are 36 bytes with the stem at the front, so entry 2 is read from
            // byte 36.
            std::string stem = d.substr(static_cast<size_t>(k - 1) * 36, 8);
            stem.erase(stem.find_last_not_of(' ') + 1);
            if (!t.count(stem + ".DAT")) problems += "listed category without " + stem + ".DAT; ";
        }
    }
    return problems;
}

TEST(KillSweep, EveryWritingOptionKilledAtEveryFileChangingCallLeavesEachFileOldOrNew) {
    ASSERT_EQ(::access(Strace, X_OK), 0) << "strace is not installed: run tools/install-deps";
    const fs::path log = fs::temp_directory_path() / ("nutrona-sweep-" + std::to_string(::getpid()) + ".log");
    std::string trace;
    for (const auto& c : Calls) trace += (trace.empty() ? "" : ",") + c;
    int totalRuns = 0, totalOld = 0, totalNew = 0, totalMixed = 0, totalBroken = 0, totalBackups = 0;
    for (const Scenario& sc : Scenarios) {
        SCOPED_TRACE(sc.name);
        Tree old;
        int scratch = 0;
        Tree fresh = RunUnderStrace(sc, trace, "", log, &old, &scratch, nullptr);
        ASSERT_TRUE(Backups(old).empty());
        const Tree freshBackups = Backups(fresh);
        ASSERT_TRUE(fresh != old) << "the option changed nothing";
        EXPECT_EQ(scratch, 0);
        EXPECT_EQ(BrokenBackups(freshBackups, old), "");
        const auto calls = ChangingCalls(log);
        int points = 0, asOld = 0, asNew = 0, mixed = 0, broken = 0, scratchLeft = 0, backupsWhole = 0;
        for (const auto& [name, whens] : calls) {
            for (int when : whens) {
                SCOPED_TRACE(name + " number " + std::to_string(when));
                int left = 0;
                bool killed = false;
                Tree after = RunUnderStrace(sc, name, name + ":signal=SIGKILL:when=" + std::to_string(when),
                                            "/dev/null", nullptr, &left, &killed);
                ++points;
                scratchLeft += left;
                EXPECT_TRUE(killed) << "the kill did not land";
                const Tree backups = Backups(after);
                std::string why = BrokenBackups(backups, old);
                if (why.empty()) backupsWhole += static_cast<int>(backups.size());
                std::set<std::string> names;
                for (const auto& [k, v] : old) names.insert(k);
                for (const auto& [k, v] : fresh) names.insert(k);
                for (const auto& [k, v] : after) names.insert(k);
                for (const std::string& n : names) {
                    auto same = [&](const Tree& x) {
                        return x.count(n) == after.count(n) && (!x.count(n) || x.at(n) == after.at(n));
                    };
                    bool isOld = same(old), isNew = same(fresh);
                    if (!isOld && !isNew) why += n + " is neither old nor new; ";
                }
                why += Unlisted(after);
                why += Unremoved(after, fresh);
                if (!why.empty()) {
                    ++broken;
                    ADD_FAILURE() << why;
                } else if (after == old) {
                    ++asOld;
                } else if (after == fresh) {
                    ++asNew;
                } else {
                    ++mixed;  // some files old, some new, none torn
                }
            }
        }
        std::cout << "[ sweep    ] " << sc.name << ": " << points << " kill points, " << asOld << " old, "
                  << asNew << " new, " << mixed << " old and new files side by side, " << broken
                  << " broken; " << scratchLeft << " scratch files left for the next run; " << backupsWhole
                  << " backup copies found, all whole (" << freshBackups.size()
                  << " after the whole option)\n";
        // Only a kill between naming the new file and the rename leaves one, once per save.
        EXPECT_LE(scratchLeft, static_cast<int>(calls.count("renameat") ? calls.at("renameat").size() : 0));
        totalRuns += points, totalOld += asOld, totalNew += asNew, totalMixed += mixed, totalBroken += broken;
        totalBackups += backupsWhole;
        EXPECT_GT(points, 0) << "no file-changing call was seen";
    }
    ::testing::Test::RecordProperty("killPoints", totalRuns);
    ::testing::Test::RecordProperty("old", totalOld);
    ::testing::Test::RecordProperty("new", totalNew);
    ::testing::Test::RecordProperty("mixed", totalMixed);
    ::testing::Test::RecordProperty("broken", totalBroken);
    ::testing::Test::RecordProperty("backupsWhole", totalBackups);
    std::cout << "[ sweep    ] all: " << Scenarios.size() << " options, " << totalRuns << " kill points, "
              << totalOld << " old, " << totalNew << " new, " << totalMixed << " side by side, "
              << totalBroken << " broken; " << totalBackups << " backup copies found, all whole\n";
    fs::remove(log);
}

}  // namespace
}  // namespace nu::e2e
