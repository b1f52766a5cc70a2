// The copies kept before an option destroys files, and the refusal when none can be kept.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "healthy_files.h"
#include "platform/clock.h"
#include "program_run.h"

namespace nu::test {
namespace {

// The options and the commands name their copies by one stamp: sortable text, each part at its
// full width.
TEST(BackupStamp, EveryPartAtItsWidth) {
    // The date inside `t` is written month, day, year and the time after it as hour, minute,
    // second, while the stamp puts the year first. So {{12, 20, 2026}, 18, 30, 5} gives
    // "2026-12-20T183005". The cases with single digits and with midnight show that zeros are
    // padded, not dropped.
    const struct {
        DateTime t;
        std::string stamp;
    } cases[] = {
        {{{12, 20, 2026}, 18, 30, 5}, "2026-12-20T183005"},
        {{{1, 2, 2000}, 3, 4, 5}, "2000-01-02T030405"},
        {{{10, 31, 1999}, 23, 59, 59}, "1999-10-31T235959"},
        {{{2, 3, 2001}, 0, 0, 0}, "2001-02-03T000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(BackupStamp(c.t), c.stamp);
}

// The leading dot belongs to the stamp, so a kept name is simply base name + Stamp: "ANN.PRS"
// becomes "ANN.PRS.1991-03-15T183005".
const std::string Stamp = ".1991-03-15T183005";  // the fixture's clock

// One run of the program that destroys data, with what it must leave behind. The same rows serve
// the tests where the copy succeeds and those where it is refused.
struct Destroyer {
    std::string name;
    std::vector<KeyItem> keys;
    std::vector<std::string> kept;  // files whose old bytes must be in the backup folder
    // Compared before and after the run, so that a script of keys that no longer reaches its
    // option fails instead of passing unnoticed.
    std::string changed;            // a file the option changes or deletes
};

// Other tests pick rows by index: [0] must stay the zeroing of today and [1] the removal of ANN.
// Add new options at the end. The list is static, so references to its rows stay valid after the
// call.
const std::vector<Destroyer>& Destroyers() {
    static const std::vector<Destroyer> all = {
        {"option 1.3, today zeroed", {"1", "2", key::Enter, "3", key::Enter, key::Enter}, {AnnData}, AnnData},
        {"option 2, ANN removed",
         {"2", "2", key::Enter, "Y"},
         {AnnData, "PEOPLE/ANN.ALL", Directory},
         AnnData},
        {"option 3, FRUITS removed",
         {"3", "2", key::Enter, "Y"},
         {"FOOD/FRUIT.DAT", Catty},
         "FOOD/FRUIT.DAT"},
        {"option 7.1, new configuration", {"7", "1", "Y", key::F10}, {Cnf}, Cnf},
        {"option 7.2, new personnel directory", {"7", "2", "Y"}, {Directory}, Directory},
        {"option 7.3, new food directory", {"7", "3", "Y"}, {Catty}, Catty},
    };
    return all;
}

std::string BaseName(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is returned.
    // "PEOPLE/ANN.ALL" gives "ANN.ALL".
    return path.substr(path.rfind('/') + 1);
}

TEST(Backups, EachDestructiveOptionKeepsTheOldFilesUnderTheirNamesAndTheTime) {
    for (const Destroyer& d : Destroyers()) {
        SCOPED_TRACE(d.name);
        Fixture f;
        WriteHealthyFiles(f);
        const Tree before = Snapshot(f.dir.path());
        RunResult r = RunProgram(f, d.keys);
        EXPECT_TRUE(r.Completed()) << r.exit.message;
        const Tree after = Snapshot(f.dir.path());
        EXPECT_NE(At(before, d.changed), At(after, d.changed)) << "the option did not run";
        for (const std::string& file : d.kept) {
            // Copies lie flat in the backup folder, without the subfolder of their source:
            // "FOOD/FRUIT.DAT" is looked for as "NUTRONA-BACKUP/FRUIT.DAT.1991-03-15T183005".
            const std::string copy = "NUTRONA-BACKUP/" + BaseName(file) + Stamp;
            ASSERT_TRUE(after.count(copy)) << copy;
            // The copy is held against the bytes from before the run; one taken after the option
            // had written would differ.
            EXPECT_EQ(At(after, copy), At(before, file)) << copy;
        }
        // Nothing else went into the folder.
        size_t copies = 0;
        // KEPT.LOG lives in the same folder but is no copy, so it is left out of the count.
        // Removing ANN must give exactly 3.
        for (const auto& [path, bytes] : after)
            if (path.rfind("NUTRONA-BACKUP/", 0) == 0 && path != "NUTRONA-BACKUP/KEPT.LOG") ++copies;
        EXPECT_EQ(copies, d.kept.size());
        struct stat st {};
        ASSERT_EQ(::stat(f.host("NUTRONA-BACKUP").c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: everything for the owner,
        // nothing for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << "the copies hold scrambled passwords";
    }
}

TEST(Backups, AFolderThatCannotBeWrittenStopsTheOptionBeforeAnythingChanges) {
    struct Problem {
        std::string what;
        std::function<std::string(Fixture&)> make;  // returns the BackupFolder setting
    };
    const std::vector<Problem> problems = {
        {"a file where the folder should be",
         [](Fixture& f) {
             f.write("keep", "not a folder");
             return f.host("keep").string();
         }},
        {"a link where the folder should be",
         [](Fixture& f) {
             f.mkdir("elsewhere");
             std::filesystem::create_directory_symlink(f.host("elsewhere"), f.host("keep"));
             return f.host("keep").string();
         }},
        {"a folder under a file",
         [](Fixture& f) {
             f.write("keep", "not a folder");
             return f.host("keep").string() + "/inner";
         }},
    };
    for (const Problem& p : problems) {
        // Three problems times six options make 18 runs, each on a fresh fixture, so no run sees
        // what another left.
        for (const Destroyer& d : Destroyers()) {
            SCOPED_TRACE(p.what + " / " + d.name);
            Fixture f;
            WriteHealthyFiles(f);
            // This must come before the snapshot: `make` plants files in the data folder, and they
            // have to count as part of the state that stays unchanged.
            f.settings.BackupFolder = p.make(f);
            const Tree before = Snapshot(f.dir.path());
            RunResult r = RunProgram(f, d.keys);
            EXPECT_TRUE(r.Completed()) << r.exit.message;
            EXPECT_TRUE(r.Saw("No backup could be kept of")) << r.transcript;
            EXPECT_TRUE(r.Saw("Nothing was changed."));
            // The whole tree is compared, so a copy led through the link into "elsewhere" would
            // show as well as a changed data file.
            EXPECT_EQ(Snapshot(f.dir.path()), before);
        }
    }
}

TEST(Backups, AFileThatCannotBeReadStopsTheOption) {
    // A read fails at every point of option 2 in turn; whenever that read was one for a copy, the
    // option stops and no file has changed.
    std::set<std::string> refusedFor;
    for (int skip = 0; skip < 80; ++skip) {
        SCOPED_TRACE(skip);
        Fixture f;
        WriteHealthyFiles(f);
        const Tree before = Snapshot(f.dir.path());
        f.files.InjectFault(FileOp::Read, EIO, skip, 1);
        RunResult r = RunProgram(f, {"2", "2", key::Enter, "Y"});
        // A fault still pending was never reached, so `skip` has passed the last read and larger
        // values would test nothing new. The 80 is only an upper bound.
        if (r.pendingFaults != 0) break;  // the run had fewer reads
        for (const std::string& file : {AnnData, std::string("PEOPLE/ANN.ALL"), Directory}) {
            // The program's message names the file with backslashes: "PEOPLE/ANN.ALL" is searched
            // for as "PEOPLE\ANN.ALL".
            std::string dos = file;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            if (!r.Saw("No backup could be kept of " + dos + ":")) continue;
            refusedFor.insert(file);
            EXPECT_TRUE(r.Completed()) << r.exit.message;
            // The copies made before the failed one may stay; the data files are as they were.
            const Tree after = Snapshot(f.dir.path());
            for (const std::string& path : Changed(before, after))
                EXPECT_TRUE(IsFaithfulBackup(path, before, after)) << path << " changed";
        }
    }
    // Guards the loop against passing without having checked anything: each of the three files
    // must have been refused at least once. A set is used because several failing reads may
    // concern the same file.
    EXPECT_EQ(refusedFor.size(), 3u);
}

TEST(Backups, TheSettingChoosesTheFolderOrTurnsThemOff) {
    const Destroyer& zero = Destroyers()[0];
    {
        Fixture f;
        WriteHealthyFiles(f);
        f.settings.BackupFolder = f.host("deep/er/copies").string();  // created, parents too
        RunResult r = RunProgram(f, zero.keys);
        EXPECT_TRUE(r.Completed());
        EXPECT_EQ(f.read("deep/er/copies/ANN.PRS" + Stamp), AnnDays());
        EXPECT_FALSE(f.exists("NUTRONA-BACKUP"));
    }
    {
        Fixture f;
        WriteHealthyFiles(f);
        f.settings.BackupsOff = true;
        const std::string old = AnnDays();
        RunResult r = RunProgram(f, zero.keys);
        EXPECT_TRUE(r.Completed());
        EXPECT_FALSE(f.exists("NUTRONA-BACKUP"));
        // With copies turned off the option must still do its work; a missing backup counts as a
        // refusal only when one was wanted.
        EXPECT_NE(f.read(AnnData), old);
    }
}

TEST(Backups, ANameAlreadyTakenIsNeitherOverwrittenNorFollowed) {
    Fixture f;
    WriteHealthyFiles(f);
    f.mkdir("NUTRONA-BACKUP");
    f.write("NUTRONA-BACKUP/ANN.PRS" + Stamp, "an earlier copy");
    // A link planted under the next name would lead the copy elsewhere.
    f.write("target", "must stay");
    std::filesystem::create_symlink(f.host("target"), f.host("NUTRONA-BACKUP/ANN.PRS" + Stamp + "-2"));
    RunResult r = RunProgram(f, Destroyers()[0].keys);
    EXPECT_TRUE(r.Completed());
    EXPECT_EQ(f.read("NUTRONA-BACKUP/ANN.PRS" + Stamp), "an earlier copy");
    EXPECT_EQ(f.read("target"), "must stay");
    // The plain name is taken by a file and "-2" by the link, so the copy must move on to "-3".
    EXPECT_EQ(f.read("NUTRONA-BACKUP/ANN.PRS" + Stamp + "-3"), AnnDays());
}

TEST(Backups, AScratchFileAKilledCopyLeftInTheFolderGoesWithTheNextBackup) {
    Fixture f;
    WriteHealthyFiles(f);
    f.mkdir("NUTRONA-BACKUP");
    f.write("NUTRONA-BACKUP/.nutrona-99999-0", "half a cop");
    RunResult r = RunProgram(f, Destroyers()[0].keys);
    EXPECT_TRUE(r.Completed());
    EXPECT_FALSE(f.exists("NUTRONA-BACKUP/.nutrona-99999-0"));
    EXPECT_EQ(f.read("NUTRONA-BACKUP/ANN.PRS" + Stamp), AnnDays());
}

TEST(Backups, ARestoredCopyIsTheFileAsItWasBeforeTheOption) {
    // What docs/settings.md tells a user to do: copy the kept file back under its own name.
    Fixture f;
    WriteHealthyFiles(f);
    const Tree before = Snapshot(f.dir.path());
    RunResult r = RunProgram(f, Destroyers()[1].keys);  // ANN removed
    ASSERT_TRUE(r.Completed());
    // Makes sure there is something to restore; had the file survived, the final comparison would
    // prove little.
    ASSERT_FALSE(f.exists(AnnData));
    // Overwriting is needed because a kept file may still stand in changed form, as the personnel
    // directory can, and copy_file reports an error on an existing target otherwise.
    for (const std::string& file : Destroyers()[1].kept)
        std::filesystem::copy_file(f.host("NUTRONA-BACKUP/" + BaseName(file) + Stamp), f.host(file),
                                   std::filesystem::copy_options::overwrite_existing);
    // The folder did not exist when `before` was taken, so it has to go before the trees can be
    // equal.
    std::filesystem::remove_all(f.host("NUTRONA-BACKUP"));
    EXPECT_EQ(Snapshot(f.dir.path()), before);
}

TEST(Backups, ZeroingNamesTheDaysAndThePersonOnTheStatusRow) {
    struct Case {
        std::vector<KeyItem> endKeys;  // from the start day, 15 MAR
        std::string shown;
    };
    // 15 March 1991 is day 31 + 28 + 15 = 74. Each Up moves the end one day later, so two of them
    // give 76; a single day uses the singular wording.
    for (const Case& c : {Case{{key::Enter}, "Day 74 of ANN SMITH"},
                          Case{{key::Up, key::Up, key::Enter}, "Days 74 to 76 of ANN SMITH"}}) {
        Fixture f;
        WriteHealthyFiles(f);
        std::vector<KeyItem> keys = {"1", "2", key::Enter, "3", key::Enter};
        keys.insert(keys.end(), c.endKeys.begin(), c.endKeys.end());
        // The row is looked at by the write of the first zeroed day.
        f.files.InjectFault(FileOp::Write, ENOSPC, 0, 1);
        RunResult r = RunProgram(f, keys);
        // Only the start of the row is compared, so whatever follows the text does not matter. The
        // result of the run is not judged here, since its write was made to fail.
        EXPECT_EQ(f.screen.RowText(24).substr(0, c.shown.size()), c.shown) << f.dump();
        (void)r;
    }
}

}  // namespace
}  // namespace nu::test
