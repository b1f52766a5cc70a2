// Copies over years: backups --prune takes away the old ones and their lines in KEPT.LOG, never the
// newest copy of any file; one option's copies are kept all or none.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "command_run.h"
#include "healthy_files.h"
#include "platform/disk/kept_log.h"
#include "platform/disk/sys.h"
#include "program_run.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

void Keep(Fixture& f, const std::string& name, const std::string& why = "2") {
    f.write("NUTRONA-BACKUP/" + name, "copy of " + name);
    const std::string log = f.exists("NUTRONA-BACKUP/KEPT.LOG") ? f.read("NUTRONA-BACKUP/KEPT.LOG") : "";
    f.write("NUTRONA-BACKUP/KEPT.LOG", log + name + "\t" + why + "\n");
}

std::set<std::string> CopiesIn(Fixture& f) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(f.host("NUTRONA-BACKUP")))
        if (e.path().filename() != "KEPT.LOG") out.insert(e.path().filename().string());
    return out;
}

TEST(Prune, StampsDaysBackByTheCalendar) {
    struct Case {
        std::string from;
        long days;
        std::string to;
    };
    const Case cases[] = {
        {"1991-03-15T183005", 30, "1991-02-13T183005"},  {"2024-03-01T000000", 1, "2024-02-29T000000"},
        {"2100-03-01T120000", 1, "2100-02-28T120000"},   {"2027-01-05T023000-3", 365, "2026-01-05T023000"},
        {"2027-01-05T023000", 0, "2027-01-05T023000"},   {"2027-01-05T023000", 99999, "1753-03-23T023000"},
        {"0002-01-01T000000", 800, "0000-01-01T000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(StampDaysBefore(c.from, c.days), c.to) << c.from << " - " << c.days;
}

TEST(Prune, OldCopiesGoWithTheirLinesAndTheNewestOfEachFileStays) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::set<std::string> gone;
    };
    const std::vector<std::string> kept = {
        "ANN.PRS.1990-01-01T000000",     "ANN.PRS.1991-01-01T000000",   "ANN.PRS.1991-03-10T120000",
        "DIETPRS.PRS.1989-06-01T000000", "FRUIT.DAT.1990-05-05T050505", "fruit.dat.1990-05-05T050505-2",
        "CATTY.DAT.1991-02-13T183004",   "CATTY.DAT.1991-02-13T183005", "CATTY.DAT.1991-03-01T000000",
    };
    const std::vector<Case> cases = {
        {"thirty days",
         {"backups", "--prune", "--keep-days", "30"},
         {"ANN.PRS.1990-01-01T000000", "ANN.PRS.1991-01-01T000000", "FRUIT.DAT.1990-05-05T050505",
          "CATTY.DAT.1991-02-13T183004"}},
        {"no days: all but the newest of each",
         {"backups", "--prune", "--keep-days", "0"},
         {"ANN.PRS.1990-01-01T000000", "ANN.PRS.1991-01-01T000000", "FRUIT.DAT.1990-05-05T050505",
          "CATTY.DAT.1991-02-13T183004", "CATTY.DAT.1991-02-13T183005"}},
        {"one file's",
         {"backups", "ann", "--prune", "--keep-days", "30"},
         {"ANN.PRS.1990-01-01T000000", "ANN.PRS.1991-01-01T000000"}},
        {"more days than any copy is old", {"backups", "--prune", "--keep-days", "99999"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteHealthyFiles(f);
        for (const std::string& name : kept) Keep(f, name);
        f.write("NUTRONA-BACKUP/ANN.PRS.9999-99-99T999999", "no date");
        f.write("NUTRONA-BACKUP/notes.txt", "the user's");
        const auto data = Snapshot(f.dir.path() / "PEOPLE");
        std::set<std::string> all = CopiesIn(f);

        std::vector<std::string> dry = c.args;
        dry.push_back("--dry-run");
        const auto before = Snapshot(f.dir.path());
        CommandRun look = RunIn(f, dry);
        EXPECT_EQ(look.status, 0) << look.err;
        EXPECT_EQ(Snapshot(f.dir.path()), before) << "--dry-run changes nothing";
        for (const std::string& name : c.gone)
            EXPECT_NE(look.out.find("would remove " + name + "\n"), std::string::npos) << look.out;
        EXPECT_NE(look.out.find("(--dry-run: nothing was removed)"), std::string::npos) << look.out;

        CommandRun r = RunIn(f, c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::set<std::string> expected;
        for (const std::string& name : all)
            if (!c.gone.count(name)) expected.insert(name);
        EXPECT_EQ(CopiesIn(f), expected);
        EXPECT_NE(r.out.find("removed " + std::to_string(c.gone.size()) +
                             (c.gone.size() == 1 ? " copy" : " copies")),
                  std::string::npos)
            << r.out;
        // The lines of the copies that went are gone; the others' stay.
        const KeptLogText log = ParseKeptLog(f.read("NUTRONA-BACKUP/KEPT.LOG"));
        for (const std::string& name : kept)
            EXPECT_EQ(log.notes.count(name), c.gone.count(name) ? 0u : 1u) << name;
        EXPECT_EQ(Snapshot(f.dir.path() / "PEOPLE"), data);
    }
}

TEST(Prune, AskedWronglyOrOfAFolderNotItsOwnItRemovesNothing) {
    struct Case {
        std::string what;
        std::vector<std::string> args;
        std::string ini;
        int status;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"no days", {"backups", "--prune"}, "", 2, "--prune needs --keep-days"},
        {"days without prune", {"backups", "--keep-days", "3"}, "", 2, "--keep-days goes with --prune"},
        {"a dry run of nothing", {"backups", "--dry-run"}, "", 2, "--dry-run goes with --prune"},
        {"days that are no number", {"backups", "--prune", "--keep-days", "-1"}, "", 2, "from 0 to 99999"},
        {"too many days", {"backups", "--prune", "--keep-days", "100000"}, "", 2, "from 0 to 99999"},
        {"in json", {"backups", "--prune", "--keep-days", "1", "--json"}, "", 2, "no --json"},
        {"a link as the folder",
         {"backups", "--prune", "--keep-days", "0"},
         "BackupFolder = linked\n",
         1,
         "is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        WriteHealthyFiles(f);
        Keep(f, "ANN.PRS.1990-01-01T000000");
        Keep(f, "ANN.PRS.1990-01-02T000000");
        if (!c.ini.empty()) {
            f.write("NUTRUTIL.INI", c.ini);
            fs::create_directory_symlink(f.host("NUTRONA-BACKUP"), f.host("linked"));
        }
        const auto before = Snapshot(f.dir.path());
        CommandRun r = RunIn(f, c.args);
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

// Pruning frees the room of a full log at once: an option that was refused goes through.
TEST(Prune, AFullLogHasRoomAgainOnceOldCopiesArePruned) {
    Fixture f;
    WriteHealthyFiles(f);
    f.mkdir("NUTRONA-BACKUP");
    std::string log;
    // Long names, so a few thousand copies fill it.
    const std::string stem = std::string(180, 'X');
    int count = 0;
    for (;; ++count) {
        const std::string name = "P" + std::to_string(count) + stem + ".PRS.1990-01-01T000000";
        if (log.size() + name.size() + 3 > KeptLogLimit - 50) break;
        f.write("NUTRONA-BACKUP/" + name, "");
        log += name + "\t2\n";
    }
    // One more, to ten bytes short of the limit: no line fits.
    const std::string last =
        "Q" + std::string(KeptLogLimit - 10 - log.size() - 3 - 23, 'X') + ".PRS.1990-01-01T000000";
    f.write("NUTRONA-BACKUP/" + last, "");
    log += last + "\t2\n";
    ASSERT_EQ(log.size(), KeptLogLimit - 10);
    f.write("NUTRONA-BACKUP/KEPT.LOG", log);
    f.write("NUTRONA-BACKUP/ANN.PRS.1990-01-01T000000", "old");
    // Option 1.3 needs a line: the log is full of copies that are all still there.
    RunResult refused = RunProgram(f, {"1", "2", key::Enter, "3", key::Enter, key::Enter});
    EXPECT_TRUE(refused.Saw("No backup could be kept of")) << refused.transcript;
    EXPECT_TRUE(refused.Saw(std::strerror(EFBIG))) << refused.transcript;
    // Every copy above is the newest of its file: only older ones of the same files may go.
    for (int i = 0; i < count; ++i)
        f.write("NUTRONA-BACKUP/P" + std::to_string(i) + stem + ".PRS.1990-01-02T000000", "");
    CommandRun pruned = RunIn(f, {"backups", "--prune", "--keep-days", "365"});
    ASSERT_EQ(pruned.status, 0) << pruned.err;
    EXPECT_LT(f.read("NUTRONA-BACKUP/KEPT.LOG").size(), KeptLogLimit / 2);
    RunResult r = RunProgram(f, {"1", "2", key::Enter, "3", key::Enter, key::Enter});
    EXPECT_FALSE(r.Saw("No backup could be kept of")) << r.transcript;
    EXPECT_TRUE(f.exists("NUTRONA-BACKUP/ANN.PRS.1991-03-15T183005"));
}

// Option 2 keeps three files' copies: a note or a copy that cannot be made after the first
// leaves none of them, and a log made on the way goes too.
TEST(KeptAllOrNone, ARefusedOptionLeavesNoCopyAndNoLogOfItsOwn) {
    struct Fault {
        std::string what;
        sys::Call call;
        std::string path;  // the call's path, as it names it
        int nth;           // which such call fails, from 1
        int err;
        bool logStays;  // with the lines of the notes before the failure
    };
    // The first note looks for the log (1) and makes it (2); each later one opens it once.
    const std::vector<Fault> faults = {
        {"the first note's line, on a full disk", sys::Call::Pwrite, "", 1, ENOSPC, false},
        {"the log's making, on a full disk", sys::Call::Openat, "KEPT.LOG", 2, ENOSPC, false},
        {"the second note", sys::Call::Openat, "KEPT.LOG", 3, ENOSPC, true},
        {"the third note", sys::Call::Openat, "KEPT.LOG", 4, EIO, true},
        {"the second copy", sys::Call::Pwrite, "", 4, ENOSPC, true},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        Fixture f;
        WriteHealthyFiles(f);
        const Tree before = Snapshot(f.dir.path());
        int seen = 0;
        sys::SetHook([&](const sys::Event& e) {
            if (e.call != fault.call) return 0;
            if (!fault.path.empty() && (!e.path || fault.path != e.path)) return 0;
            return ++seen == fault.nth ? fault.err : 0;
        });
        RunResult r = RunProgram(f, {"2", "2", key::Enter, "Y"});
        sys::SetHook({});
        EXPECT_TRUE(r.Completed()) << r.exit.message;
        EXPECT_TRUE(r.Saw("No backup could be kept of")) << r.transcript;
        EXPECT_GE(seen, fault.nth) << "the fault was never met";
        Tree after = Snapshot(f.dir.path());
        // The log may keep lines of copies that are gone; nothing else is new.
        EXPECT_EQ(after.count("NUTRONA-BACKUP/KEPT.LOG"), fault.logStays ? 1u : 0u);
        EXPECT_EQ(At(after, "NUTRONA-BACKUP/KEPT.LOG").empty(), !fault.logStays);
        after.erase("NUTRONA-BACKUP/KEPT.LOG");
        for (auto it = after.begin(); it != after.end();)
            it = it->first == "NUTRONA-BACKUP" ? after.erase(it) : std::next(it);
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace nu::test
