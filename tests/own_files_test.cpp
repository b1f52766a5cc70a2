// The program removes only what it made itself, and keeps its backups only where no one else can
// touch them.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fixture.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/files.h"
#include "platform/disk/save.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A process id that is certainly no running process: one that has just ended.
pid_t EndedPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(ScratchSweep, RemovesOnlyTheProgramsOwnScratchNamesOfNoRunningCopy) {
    TempDir t;
    const fs::path d = t.path();
    Put(d / "DIETPRS.PRS", "DIRECTORY");
    const std::string stale = ".nutrona-" + std::to_string(EndedPid()) + "-0";
    Put(d / stale, "a killed copy's half-written save");
    Put(d / ".nutrona-notes", "the user's own notes");
    Put(d / "OTHER.PRS", "a file");
    fs::create_hard_link(d / "OTHER.PRS", d / ".nutrona-x");
    // A scratch name that is a second name of a file is no scratch file.
    const std::string linked = ".nutrona-" + std::to_string(EndedPid()) + "-1";
    fs::create_hard_link(d / "OTHER.PRS", d / linked);
    // A running copy of the program (this very binary, in another process) is mid-save.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t copy = ::fork();
    if (copy == 0) {
        ::close(ready[0]);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::string live = ".nutrona-" + std::to_string(copy) + "-0";
    Put(d / live, "another copy's save under way");
    // A process that runs but is not this program leaves no scratch of ours: its name is stale.
    const pid_t other = ::fork();
    if (other == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Once it runs the other program, /proc says so.
    for (int i = 0;
         i < 200 && fs::read_symlink("/proc/" + std::to_string(other) + "/exe").filename() != "sleep"; ++i)
        ::usleep(10000);
    const std::string notOurs = ".nutrona-" + std::to_string(other) + "-0";
    Put(d / notOurs, "not of a running copy");

    Files f({}, d.string());
    ASSERT_TRUE(f.OpenRecords("DIETPRS.PRS", 9).ok());
    for (pid_t p : {copy, other}) {
        ::kill(p, SIGKILL);
        ::waitpid(p, nullptr, 0);
    }
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_FALSE(fs::exists(d / stale));
    EXPECT_FALSE(fs::exists(d / notOurs));
    EXPECT_TRUE(fs::exists(d / ".nutrona-notes"));
    EXPECT_TRUE(fs::exists(d / ".nutrona-x"));
    EXPECT_TRUE(fs::exists(d / linked));
    EXPECT_TRUE(fs::exists(d / live)) << "a running copy's scratch file was swept away";
}

TEST(ScratchSweep, KnowsItsOwnNames) {
    struct Case {
        const char* name;
        bool scratch;
    } cases[] = {{".nutrona-123-0", true},  {".nutrona-1-99", true},    {".nutrona-notes", false},
                 {".nutrona-x", false},     {".nutrona-12-", false},    {".nutrona--1", false},
                 {".nutrona-12-3x", false}, {".nutrona-intent", false}, {"nutrona-12-3", false},
                 {".nutrona-1a-2", false}};
    for (const Case& c : cases) EXPECT_EQ(IsScratchName(c.name), c.scratch) << c.name;
}

TEST(BackupFolder, AFolderOthersMayChangeIsRefusedByNameAndNothingChanges) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder to another user";
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* says;
    } cases[] = {
        {"another user's", 4201, 0700, "belongs to another user (uid 4201)"},
        {"another user's, open to all", 4201, 0777, "belongs to another user (uid 4201)"},
        {"one's own, open to all", 0, 0777, "may be written by anyone (mode 0777)"},
        {"one's own, open to the group", 0, 0770, "may be written by its group (mode 0770)"},
        {"one's own, sticky and open to all", 0, 01777, "may be written by anyone (mode 1777)"},
    };
    for (const Case& c : cases) {
        TempDir t;
        const fs::path folder = t.path() / "BACKUPS";
        fs::create_directory(folder);
        Put(folder / "EARLIER.PRS.2026", "an earlier copy");
        ASSERT_EQ(::chown(folder.c_str(), c.owner, 0), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        std::string as, problem;
        EXPECT_FALSE(StoreBackup(folder.string(), "DIETPRS.PRS.1", "2", "OLD", as, problem)) << c.what;
        EXPECT_EQ(problem, folder.string() + " " + c.says +
                               "; backups are kept only in a folder no one else may change")
            << c.what;
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"EARLIER.PRS.2026"}) << c.what;
    }
    // One's own folder, closed to others, takes the copy.
    TempDir t;
    std::string as, problem;
    EXPECT_TRUE(StoreBackup((t.path() / "MINE").string(), "DIETPRS.PRS.1", "2", "OLD", as, problem))
        << problem;
}

}  // namespace
}  // namespace nu::test
