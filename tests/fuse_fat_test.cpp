// A FAT floppy image mounted through FUSE (fusefat): no links, no modes, no nameless files, and a
// daemon whose order of writes is its own. Every way the program writes works there.
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "fat_floppy.h"
#include "fixture.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/files.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/save.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FuseFat, EveryWayOfWritingWorksAndLeavesOnlyTheFiles) {
    FatFloppy a;
    if (!a.ok()) FAT_SKIP_OR_FAIL(a.why());
    Files files({}, a.root().string());
    // init and option 7: a new file; options 4, 5 and 8: a whole file replaced.
    ASSERT_TRUE(files.CreateWhole("NU2-FIG.CNF", "FIRST").ok());
    FileResult r = files.ReplaceWhole("NU2-FIG.CNF", "SECOND, LONGER");
    ASSERT_TRUE(r.ok()) << DosErrorName(r.error) << " " << r.hostErrno;
    EXPECT_EQ(Read(a.root() / "NU2-FIG.CNF"), "SECOND, LONGER");
    // Options 1.2, 1.3, 2 and 3: records saved.
    ASSERT_TRUE(files.ReplaceWhole("DIETPRS.PRS", "AAAABBBB").ok());
    ASSERT_TRUE(files.OpenRecords("DIETPRS.PRS", 4).ok());
    ASSERT_TRUE(files.WriteRecord(2, "CCCC").ok());
    r = files.Sync();
    ASSERT_TRUE(r.ok()) << DosErrorName(r.error) << " " << r.hostErrno;
    files.Close();
    EXPECT_EQ(Read(a.root() / "DIETPRS.PRS"), "AAAACCCC");
    // Options 2 and 3: a file removed.
    ASSERT_TRUE(files.CreateWhole("DEMO.PRS", "DEMO").ok());
    ASSERT_TRUE(files.Delete("DEMO.PRS").ok());
    EXPECT_FALSE(fs::exists(a.root() / "DEMO.PRS"));
    // The backups, in a folder of their own on the floppy, twice under one name: short names, each
    // one directory slot, and the log says what each is.
    const std::string folder = (a.root() / "NUTRONA-BACKUP").string();
    std::string as, problem;
    ASSERT_TRUE(StoreBackup(folder, "DIETPRS.PRS.2026-12-21T101010", "2", "OLD", as, problem)) << problem;
    EXPECT_EQ(as, "NU000000.PRS");
    ASSERT_TRUE(StoreBackup(folder, "DIETPRS.PRS.2026-12-21T101010", "7.2", "OLDER", as, problem)) << problem;
    EXPECT_EQ(as, "NU000001.PRS");
    EXPECT_EQ(Read(a.root() / "NUTRONA-BACKUP" / "NU000000.PRS"), "OLD");
    std::vector<KeptCopy> copies;
    ASSERT_TRUE(ListKeptCopies(folder, copies, problem)) << problem;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].name, "NU000001.PRS");
    EXPECT_EQ(copies[0].file, "DIETPRS.PRS");
    EXPECT_EQ(copies[0].stamp, "2026-12-21T101010-2");
    EXPECT_EQ(copies[0].why, "7.2");
    EXPECT_EQ(copies[1].file, "DIETPRS.PRS");
    EXPECT_EQ(copies[1].stamp, "2026-12-21T101010");
    // Nothing of the program's own is left beside the files.
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(a.root()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DIETPRS.PRS", "KEPT.LOG", "NU000000.PRS", "NU000001.PRS",
                                               "NU2-FIG.CNF", "NUTRONA-BACKUP"}));
    // A fuller folder, grown past its first cluster while files in it are replaced and removed.
    fs::create_directory(a.root() / "PEOPLE");
    Files people({}, (a.root() / "PEOPLE").string());
    for (int n = 0; n < 12; ++n) {
        const std::string name = "P" + std::to_string(n) + ".PRS";
        ASSERT_TRUE(people.CreateWhole(name, std::string(700, static_cast<char>('a' + n))).ok()) << name;
        ASSERT_TRUE(people.ReplaceWhole(name, std::string(1200, static_cast<char>('A' + n))).ok()) << name;
        ASSERT_TRUE(StoreBackup(folder, name + ".2026-12-21T101010", "2", "COPY", as, problem)) << problem;
        if (n % 3 == 0) {
            ASSERT_TRUE(people.Delete(name).ok()) << name;
        }
    }
    EXPECT_EQ(Read(a.root() / "PEOPLE" / "P11.PRS"), std::string(1200, 'L'));
    // And the image is sound: no name left on clusters the table calls free, no clusters shared.
    EXPECT_EQ(a.Fsck(), "");
}

}  // namespace
}  // namespace nu::test
