// What a cut or a kill left half done in any folder of the configuration is settled by the start,
// before the menu, and by a command before it reads: the people's and the food's folder (which no
// read at start would open) and the backup folder, each with an intent record as a cut leaves it.
#include <gtest/gtest.h>

#include <filesystem>

#include "builders.h"
#include "command_run.h"
#include "healthy_files.h"
#include "platform/disk/intent.h"
#include "platform/disk/save.h"
#include "shell/shell.h"

namespace nu::test {
namespace {

namespace fs = std::filesystem;

// Three changes a cut broke off, one in each folder: option 2's removal of BO, whose new
// directory reached the disk before his file went; a food directory torn half way; the first copy
// in the backup folder, made empty.
void PlantBrokenChanges(Fixture& f) {
    WriteHealthyFiles(f);
    const std::string oldDirectory = f.read(Directory);
    const std::string newDirectory = build::PersonnelFile({People[0]});
    f.write(Directory, newDirectory);
    f.write("PEOPLE/" + std::string(IntentName), EncodeIntent({"DIETPRS.PRS",
                                                               true,
                                                               false,
                                                               oldDirectory,
                                                               newDirectory.size(),
                                                               Digest(newDirectory),
                                                               {"BO.PRS", "BO.ALL"}}));
    const std::string oldFood = f.read(Catty);
    const std::string newFood = build::FoodFile({Categories[0]});
    f.write(Catty, newFood.substr(0, newFood.size() / 2));
    f.write("FOOD/" + std::string(IntentName),
            EncodeIntent({"CATTY.DAT", true, false, oldFood, newFood.size(), Digest(newFood), {}}));
    f.write("NUTRONA-BACKUP/NU000000.CNF", "");
    // A placeholder a cut left while the backup folder was grown ahead of the option.
    f.write("NUTRONA-BACKUP/" + RoomPlaceholder(3), "");
    f.write("NUTRONA-BACKUP/" + std::string(IntentName),
            EncodeIntent({"NU000000.CNF", false, false, "", 700, Digest(std::string(700, 'c')), {}}));
}

// A command settles the folders it reads (check reads none of the backup folder's; backups and
// restore settle it before they list it).
void ExpectSettled(Fixture& f, const std::string& how, bool backupFolder) {
    for (const char* folder : {"PEOPLE/", "FOOD/"})
        EXPECT_FALSE(fs::exists(f.host(folder + std::string(IntentName)))) << how << ": " << folder;
    EXPECT_EQ(f.read(Directory), build::PersonnelFile({People[0]})) << how;
    EXPECT_FALSE(fs::exists(f.host("PEOPLE/BO.PRS"))) << how << ": the removal was not finished";
    EXPECT_TRUE(fs::exists(f.host(AnnData))) << how;
    EXPECT_EQ(f.read(Catty), build::FoodFile(Categories)) << how << ": the torn directory was not undone";
    if (!backupFolder) return;
    EXPECT_FALSE(fs::exists(f.host("NUTRONA-BACKUP/" + std::string(IntentName)))) << how;
    EXPECT_FALSE(fs::exists(f.host("NUTRONA-BACKUP/NU000000.CNF"))) << how;
    EXPECT_FALSE(fs::exists(f.host("NUTRONA-BACKUP/" + RoomPlaceholder(3)))) << how;
}

TEST(StartSettles, EveryFolderTheConfigurationNamesBeforeTheMenu) {
    Fixture f;
    PlantBrokenChanges(f);
    StartUp(f.state);
    ExpectSettled(f, "the start", true);
}

TEST(StartSettles, ACommandSettlesAFolderBeforeItReadsItAndCheckFindsNothing) {
    Fixture f;
    PlantBrokenChanges(f);
    CommandRun r = RunIn(f, {"check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    ExpectSettled(f, "check", false);
}

}  // namespace
}  // namespace nu::test
