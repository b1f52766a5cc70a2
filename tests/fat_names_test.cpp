// What DOS sees of the names the program makes on a FAT disk: each one an 8.3 name (one directory
// slot, found by name), the backup folder's included; copies an earlier run kept under the long
// folder name still found; a FUSE mount that names files wrongly is named before the first change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "builders.h"
#include "command_run.h"
#include "healthy_files.h"
#include "ops/backup.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/mount_type.h"
#include "platform/disk/sys.h"
#include "shell/shell.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;
using sys::Call;

constexpr long MsdosMagic = 0x4d44, FuseMagic = 0x65735546;

// The kernel's vfat as the program meets it: no nameless files, no links, no modes.
struct OnVfat {
    OnVfat() {
        sys::SetFsType(MsdosMagic);
        sys::SetHook([](const sys::Event& e) {
            if (e.call == Call::Openat && (e.flags & O_TMPFILE) == O_TMPFILE) return EOPNOTSUPP;
            if (e.call == Call::Linkat || e.call == Call::Fchmod || e.call == Call::Fchown) return EPERM;
            return 0;
        });
    }
    ~OnVfat() {
        sys::SetHook({});
        sys::SetFsType(0);
    }
};

// The fixture's folder as a FUSE mount of the given type: fstatfs says FUSE, and the mount table
// names the folder's device with that type.
struct OnFuse {
    OnFuse(Fixture& f, const std::string& type) {
        struct stat st {};
        ::stat(f.dir.path().c_str(), &st);
        table = f.dir.path().parent_path() / (f.dir.path().filename().string() + ".mountinfo");
        std::ofstream(table) << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             << "50 22 " << major(st.st_dev) << ":" << minor(st.st_dev) << " / "
                             << f.dir.path().string() << " rw,nosuid,nodev - " << type << " " << type
                             << " rw,user_id=0,group_id=0\n";
        SetMountInfoPath(table.string());
        sys::SetFsType(FuseMagic);
    }
    ~OnFuse() {
        SetMountInfoPath("");
        sys::SetFsType(0);
        fs::remove(table);
    }
    fs::path table;
};

// One 8.3 name as DOS makes it: upper case, up to eight characters, a dot and up to three.
bool ShortName(const std::string& name) {
    const size_t dot = name.find('.');
    const std::string stem = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (stem.empty() || stem.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    if (dot != std::string::npos && ext.empty()) return false;
    for (char c : stem + ext)
        if (!(std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) ||
              std::string("!#$%&'()-@^_`{}~").find(c) != std::string::npos))
            return false;
    return true;
}

// Every name under the folder, files and folders, as paths from it.
std::vector<std::string> Names(const fs::path& top) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(top))
        out.push_back(fs::relative(e.path(), top).string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(MountType, TheLineOfTheFoldersDeviceGivesItsType) {
    const std::string table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro\n"
        "30 22 0:44 / /media/a rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0,group_id=0\n"
        "31 22 7:0 / /media/b rw,relatime shared:5 master:2 - vfat /dev/loop0 rw,fmask=0022\n"
        "32 22 0:45 / /media/my\\040stick rw - fuseblk /dev/sdb1 rw\n"
        // A device mounted twice: the later line is the mount on top.
        "40 22 8:17 / /mnt rw - ext4 /dev/sdb1 rw\n"
        "41 22 8:17 / /mnt rw - exfat /dev/sdb1 rw\n"
        "broken line\n"
        "42 22 9:9 / /x rw no-separator\n";
    const struct {
        unsigned major, minor;
        std::string type;
    } cases[] = {
        {8, 1, "ext4"},   {0, 44, "fuse.fusefat"},
        {7, 0, "vfat"},   {0, 45, "fuseblk"},
        {8, 17, "exfat"}, {0, 4, ""},
        {9, 9, ""},       {8, 11, ""},  // 8:1 is no prefix of 8:11
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        EXPECT_EQ(MountTypeIn(table, c.major, c.minor), c.type);
    }
    EXPECT_EQ(MountTypeIn("", 8, 1), "");
}

TEST(MountType, FatIsTheKernelsFatOrFuseFatAndNoOtherFuse) {
    const struct {
        std::string medium;
        bool fat, fuseFat;
    } cases[] = {{"host", false, false},
                 {"vfat", true, false},
                 {"fuse.fusefat", true, true},
                 {"fuse.exfat", false, false},
                 {"fuseblk", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.medium);
        Fixture f;
        std::optional<OnVfat> vfat;
        std::optional<OnFuse> fuse;
        if (c.medium == "vfat") vfat.emplace();
        if (c.medium.starts_with("fuse")) fuse.emplace(f, c.medium);
        EXPECT_EQ(FatFolder(f.dir.path().string()), c.fat);
        EXPECT_EQ(FuseFatFolder(f.dir.path().string()), c.fuseFat);
        EXPECT_EQ(FuseFatNote(f.settings, f.host("NU2-FIG.CNF").string()).empty(), !c.fuseFat);
    }
}

// Each way of writing that makes a name, on vfat: the backup folder, the copies in it, its log and
// the restored files are all 8.3 names; on the host the folder keeps its long name.
TEST(FatNames, EveryNameTheProgramMakesOnFatIsOneShortSlot) {
    const struct {
        std::string what;
        std::function<void(Fixture&)> run;
    } writers[] = {
        {"copies kept by option 2",
         [](Fixture& f) {
             f.state.menu.MenuChoice = 2;
             ASSERT_TRUE(KeepBackups(f.state, {Directory, AnnData, "PEOPLE/ANN.ALL"}));
         }},
        {"copies kept by option 7.1, twice in one second",
         [](Fixture& f) {
             f.state.menu.MenuChoice = 7;
             f.state.menu.SubmenuChoice = 1;
             ASSERT_TRUE(KeepBackups(f.state, {"NU2-FIG.CNF"}));
             ASSERT_TRUE(KeepBackups(f.state, {"NU2-FIG.CNF"}));
         }},
        {"restore of a file that is gone, then of one that is there",
         [](Fixture& f) {
             f.state.menu.MenuChoice = 2;
             ASSERT_TRUE(KeepBackups(f.state, {AnnData}));
             fs::remove(f.host(AnnData));
             CommandRun r = RunIn(f, {"restore", "ANN.PRS"});
             ASSERT_EQ(r.status, 0) << r.err;
             r = RunIn(f, {"restore", "ANN.PRS"});
             ASSERT_EQ(r.status, 0) << r.err;
         }},
    };
    for (const auto& w : writers) {
        for (const bool fat : {true, false}) {
            SCOPED_TRACE(w.what + (fat ? " on vfat" : " on the host"));
            Fixture f;
            WriteHealthyFiles(f);
            const std::vector<std::string> before = Names(f.dir.path());
            {
                std::optional<OnVfat> vfat;
                if (fat) vfat.emplace();
                w.run(f);
            }
            std::vector<std::string> made;
            for (const std::string& n : Names(f.dir.path()))
                if (!std::binary_search(before.begin(), before.end(), n)) made.push_back(n);
            ASSERT_FALSE(made.empty());
            EXPECT_EQ(made[0], fat ? "NUBACKUP" : "NUTRONA-BACKUP");
            if (!fat) continue;
            for (const std::string& path : made)
                for (const auto& part : fs::path(path)) EXPECT_TRUE(ShortName(part.string())) << path;
        }
    }
}

// Copies an earlier run kept under NUTRONA-BACKUP on a FAT disk are listed and restored; what a
// restore replaces is kept in the short-named folder.
TEST(FatNames, BackupsAndRestoreFindCopiesKeptUnderTheLongName) {
    Fixture f;
    WriteHealthyFiles(f);
    const std::string copy = build::PersonDataFile({build::Day{0, 1234}});
    f.write("NUTRONA-BACKUP/ANN.PRS.1990-06-01T120000", copy);
    const std::string now = f.read(AnnData);
    OnVfat vfat;
    CommandRun r = RunIn(f, {"backups"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "copies kept in <dir>/NUBACKUP and <dir>/NUTRONA-BACKUP, newest first:\n"
              "1990-06-01 12:00:00  ANN.PRS        " +
                  std::to_string(copy.size()) +
                  " bytes  -           NUTRONA-BACKUP/ANN.PRS.1990-06-01T120000\n");
    r = RunIn(f, {"restore", "ANN.PRS"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.read(AnnData), copy);
    EXPECT_NE(r.out.find("from <dir>/NUTRONA-BACKUP/ANN.PRS.1990-06-01T120000; the file it replaced is kept "
                         "as <dir>/NUBACKUP/NU"),
              std::string::npos)
        << r.out;
    // The newer copy, in the short-named folder, comes first now.
    r = RunIn(f, {"backups", "ANN.PRS", "--json"});
    EXPECT_NE(r.out.find("\"copy\": \"NU"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("\"stamp\": \"1991-03-15T183005\""),
              r.out.find("\"copy\": \"NUTRONA-BACKUP/ANN.PRS."))
        << r.out;
    r = RunIn(f, {"restore", "ANN.PRS"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.read(AnnData), now);
}

// Where the folder is on fusefat, the writing commands and the screens say so once, before
// anything is read or written; on another FUSE mount they say nothing.
TEST(FuseFatNote, SaidOnceBeforeTheFirstChange) {
    for (const std::string type : {"fuse.fusefat", "fuse.exfat"}) {
        SCOPED_TRACE(type);
        const bool said = type == "fuse.fusefat";
        Fixture f;
        WriteHealthyFiles(f);
        f.state.menu.MenuChoice = 2;
        ASSERT_TRUE(KeepBackups(f.state, {AnnData}));
        OnFuse fuse(f, type);
        CommandRun r = RunIn(f, {"restore", "ANN.PRS"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string note =
            "nutrona-util restore: <dir> is a FAT disk mounted through FUSE (fusefat), which gives every "
            "file it "
            "writes a name DOS cannot find it by";
        EXPECT_EQ(r.err.find(note), said ? 0u : std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(note, 1), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("mount -t vfat") != std::string::npos, said) << r.err;
        EXPECT_EQ(r.err.find("mtools") != std::string::npos, said) << r.err;
        // A command that only reads says nothing.
        EXPECT_EQ(RunIn(f, {"backups"}).err, "");

        // The screens: the note, and a key to go on, before the configuration is opened.
        bool configRead = false, readBeforeNote = true;
        std::string atFirstKey;
        sys::SetHook([&](const sys::Event& e) {
            const bool opens = e.call == Call::Open || e.call == Call::Openat || e.call == Call::Openat2;
            if (opens && e.path && std::string(e.path).find("NU2-FIG.CNF") != std::string::npos)
                configRead = true;
            return 0;
        });
        f.keyboard.beforeKey[0] = [&] {
            atFirstKey = f.dump();
            readBeforeNote = configRead;
        };
        f.keys({" "});
        try {
            StartUp(f.state);
        } catch (const KeysExhausted&) {
        }
        sys::SetHook({});
        EXPECT_EQ(atFirstKey.find("mounted through FUSE (fusefat)") != std::string::npos, said) << atFirstKey;
        EXPECT_FALSE(said && readBeforeNote);
        EXPECT_TRUE(configRead);
    }
}

}  // namespace
}  // namespace nu::test
