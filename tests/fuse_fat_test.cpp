// A FAT floppy image mounted through FUSE (fusefat): no links, no modes, no nameless files, and a
// daemon whose order of writes is its own. Every way the program writes leaves the right bytes
// there, but fusefat names each new file so that DOS cannot find it by name: the program says so.
#include <gtest/gtest-spi.h>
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
#include "platform/disk/mount_type.h"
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

void NoFloppyHere() {
    FAT_SKIP_OR_FAIL("planted: no floppy");
}

// Under CI a FAT test that cannot have its floppy fails; it never passes by skipping itself.
TEST(FuseFat, AFloppyMissingUnderCiIsAFailureNotASkip) {
    for (const char* variable : {"CI", "NU_CI"}) {
        SCOPED_TRACE(variable);
        const char* ci = std::getenv("CI");
        const char* nuCi = std::getenv("NU_CI");
        const std::string oldCi = ci ? ci : "", oldNuCi = nuCi ? nuCi : "";
        ::unsetenv("CI");
        ::unsetenv("NU_CI");
        ::setenv(variable, "1", 1);
        EXPECT_FATAL_FAILURE(NoFloppyHere(), "no FAT12 floppy: planted: no floppy");
        ::unsetenv(variable);
        if (ci) ::setenv("CI", oldCi.c_str(), 1);
        if (nuCi) ::setenv("NU_CI", oldNuCi.c_str(), 1);
    }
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

// The short names (8.3, as DOS reads them, blank-padded) of the root directory of a 1.44 MB floppy,
// and how many long-name slots stand beside them.
std::vector<std::string> RootShortNames(const fs::path& image, int& longSlots) {
    const std::string bytes = Read(image);
    std::vector<std::string> names;
    longSlots = 0;
    // Boot sector, two FATs of 9 sectors, then 14 sectors of root entries.
    for (size_t at = 19 * 512; at + 32 <= 33 * 512 && at + 32 <= bytes.size(); at += 32) {
        const unsigned char first = static_cast<unsigned char>(bytes[at]);
        if (first == 0) break;
        if (first == 0xE5) continue;
        if ((bytes[at + 11] & 0x3F) == 0x0F)
            ++longSlots;
        else
            names.push_back(bytes.substr(at, 11));
    }
    return names;
}

// Why the program names the mount: a file it writes there gets a long-name slot and a short name
// that is not its own, so DOS's "NU2-FIG.CNF" finds nothing. The program tells the mount apart.
TEST(FuseFat, NamesFilesSoDosCannotFindThemAndTheProgramSaysSo) {
    FatFloppy a;
    if (!a.ok()) FAT_SKIP_OR_FAIL(a.why());
    Settings settings;
    const std::string config = (a.root() / "NU2-FIG.CNF").string();
    EXPECT_TRUE(FatFolder(a.root().string()));
    EXPECT_TRUE(FuseFatFolder(a.root().string()));
    EXPECT_NE(FuseFatNote(settings, config).find(a.root().string() + " is a FAT disk mounted through FUSE"),
              std::string::npos);
    EXPECT_EQ(BackupFolderFor(settings, config), (a.root() / "NUBACKUP").string());
    Files files({}, a.root().string());
    ASSERT_TRUE(files.CreateWhole("NU2-FIG.CNF", "CONFIG").ok());
    a.Unmount();
    int longSlots = 0;
    const std::vector<std::string> shortNames = RootShortNames(a.image(), longSlots);
    ASSERT_EQ(shortNames.size(), 1u);
    EXPECT_NE(shortNames[0], "NU2-FIG CNF");
    EXPECT_GE(longSlots, 1);
}

}  // namespace
}  // namespace nu::test
