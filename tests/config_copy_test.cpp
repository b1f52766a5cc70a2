// Option 5 onto the disk now in the drive, on a plain folder and on a FAT12 floppy: a disk without
// a configuration gets one, the disk this run read is brought up to date, another disk's settings
// are overwritten only on a yes, with a copy kept first.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "builders.h"
#include "fat_floppy.h"
#include "files/config.h"
#include "fixture.h"
#include "ops/operations.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/files.h"
#include "store/config.h"
#include "store/trap.h"

namespace nu::test {
namespace {

namespace b = nu::build;
namespace fs = std::filesystem;

const std::string Cnf = "NU2-FIG.CNF";
const std::string Question = "NU2-FIG.CNF on this disk holds other settings.  Overwrite it? <Y/N>";

std::string ConfigNaming(const std::string& first, const std::string& last, const std::string& date) {
    b::Config c;
    c.firstName = first;
    c.lastName = last;
    c.savedDate = date;
    return b::ConfigFile(c);
}

// What this run read at start-up, what option 5 writes from it today, and another disk's.
const std::string ThisRunRead = ConfigNaming("ANN", "SMITH", "01-02-1990");
const std::string Written = ConfigNaming("ANN", "SMITH", "03-15-1991");
const std::string OtherDisks = ConfigNaming("CY", "COLE", "07-04-1989");

std::string ReadHost(const fs::path& p) {
    std::string out;
    std::ifstream in(p, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return out;
}

// Files of the backup folder that hold exactly these bytes.
// In the backup folder the disk's configuration has (NUBACKUP on the FAT floppy).
int CopiesHolding(const fs::path& drive, const std::string& bytes) {
    int n = 0;
    const fs::path folder = BackupFolderFor(Settings{}, (drive / Cnf).string());
    if (!fs::is_directory(folder)) return 0;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.is_regular_file() && ReadHost(e.path()) == bytes) ++n;
    return n;
}

struct Copy {
    const char* what;
    std::optional<std::string> disk;  // the disk put in while the program waits: its NU2-FIG.CNF, if any
    std::vector<KeyItem> answer;      // to the question, when there is one
    bool asked;
    std::string after;  // NU2-FIG.CNF on that disk afterwards
    bool otherKept;     // a copy of the other disk's file is in the backup folder
};

const Copy Copies[] = {
    {"a disk without a configuration", std::nullopt, {}, false, Written, false},
    {"the disk this run read", ThisRunRead, {}, false, Written, false},
    {"another disk's configuration, overwritten on a yes", OtherDisks, {"y"}, true, Written, true},
    {"another disk's configuration, kept on a no", OtherDisks, {"n"}, true, OtherDisks, false},
    {"another disk's configuration, kept on Enter", OtherDisks, {key::Enter}, true, OtherDisks, false},
    // What the file holds past its seven records belongs to another program and stays.
    {"another disk's configuration with more behind it",
     OtherDisks + "TAIL",
     {"Y"},
     true,
     Written + "TAIL",
     true},
};

// Option 5 run with the given folder as the current directory (the disk in the drive).
void CopyOnto(const fs::path& drive, const Copy& c) {
    Fixture f;
    Files files({}, drive.string());
    ProgramState s(f.screen, f.keyboard, files, f.clock, f.process, f.settings);
    { std::ofstream(drive / Cnf, std::ios::binary) << ThisRunRead; }
    ReadConfig(s, MissingFile::Silent);
    ASSERT_TRUE(s.config.ConfigFound && s.config.ConfigCurrent);
    s.menu.MenuChoice = 5;
    f.keys({"x", key::Enter});
    f.keys(c.answer);
    // The disk is swapped while the program waits for Enter.
    f.keyboard.beforeKey[1] = [&] {
        fs::remove(drive / Cnf);
        if (c.disk) std::ofstream(drive / Cnf, std::ios::binary) << *c.disk;
    };
    std::string atAnswer;
    f.keyboard.beforeKey[2] = [&] { atAnswer = f.dump(); };
    try {
        SaveConfigToPrimaryDrive(s);
    } catch (const OperationRefused& refused) {
        ADD_FAILURE() << "refused: " << refused.result.hostPath << " " << refused.result.detail;
    }

    EXPECT_EQ(ReadHost(drive / Cnf), c.after);
    EXPECT_TRUE(f.keyboard.queue.empty()) << "every key was taken";
    EXPECT_EQ(atAnswer.find(Question) != std::string::npos, c.asked) << atAnswer;
    EXPECT_EQ(atAnswer.find("another copy"), std::string::npos) << atAnswer;
    EXPECT_EQ(CopiesHolding(drive, c.disk.value_or("")), c.otherKept ? 1 : 0);
    EXPECT_EQ(f.row(10), "") << "the screen is cleared on the way out";
    EXPECT_FALSE(files.IsOpen());
    // A later save stands on what this one left on the disk, and the flags are as they were.
    if (c.after.rfind(Written, 0) == 0) {
        EXPECT_EQ(s.config.ConfigAsRead, c.after);
    }
    EXPECT_TRUE(s.config.ConfigFound && s.config.ConfigCurrent);
    // The menu then says what was overwritten and how to have it back.
    EXPECT_EQ(s.menu.WhatWasDone,
              c.otherKept
                  ? "Other settings on this disk overwritten; nutrona-util restore NU2-FIG.CNF undoes it"
                  : "");
}

TEST(SaveConfigToPrimaryDrive, OntoTheDiskInTheDriveOfAPlainFolder) {
    for (const Copy& c : Copies) {
        SCOPED_TRACE(c.what);
        TempDir drive;
        CopyOnto(drive.path(), c);
    }
}

TEST(SaveConfigToPrimaryDrive, OntoTheDiskInTheDriveOfAFat12Floppy) {
    for (const Copy& c : Copies) {
        SCOPED_TRACE(c.what);
        FatFloppy a;
        if (!a.ok()) FAT_SKIP_OR_FAIL(a.why());
        CopyOnto(a.root(), c);
        EXPECT_EQ(a.Fsck(), "");
    }
}

}  // namespace
}  // namespace nu::test
