// A FAT floppy image mounted through FUSE (fusefat): no links, no modes, no nameless files, and a
// daemon whose order of writes is its own. Every way the program writes works there.
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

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

// A fresh 1.44 MB FAT12 image mounted beneath the temporary folder, unmounted at the end.
class FatFloppy {
  public:
    FatFloppy() {
        image_ = t_.path() / "floppy.img";
        mount_ = t_.path() / "A";
        fs::create_directory(mount_);
        if (::access("/usr/bin/fusefat", X_OK) != 0 || ::access("/usr/sbin/mkfs.vfat", X_OK) != 0 ||
            ::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "fusefat, mkfs.vfat or /dev/fuse is missing (tools/install-deps installs them)";
            return;
        }
        const std::string mk = "/usr/sbin/mkfs.vfat -C " + image_.string() + " 1440 >/dev/null 2>&1";
        const std::string mount =
            "/usr/bin/fusefat -o rw+ " + image_.string() + " " + mount_.string() + " >/dev/null 2>&1";
        if (std::system(mk.c_str()) != 0 || std::system(mount.c_str()) != 0) {
            why_ = "the image could not be made or mounted";
            return;
        }
        struct statfs st {};
        mounted_ = ::statfs(mount_.c_str(), &st) == 0 && st.f_type == 0x65735546;
        if (!mounted_) why_ = "FUSE did not mount the image";
    }
    ~FatFloppy() {
        if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
    }
    const fs::path& root() const { return mount_; }
    const std::string& why() const { return why_; }
    bool ok() const { return mounted_; }

  private:
    TempDir t_;
    fs::path image_, mount_;
    std::string why_;
    bool mounted_ = false;
};

TEST(FuseFat, EveryWayOfWritingWorksAndLeavesOnlyTheFiles) {
    FatFloppy a;
    if (!a.ok()) GTEST_SKIP() << a.why();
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
}

}  // namespace
}  // namespace nu::test
