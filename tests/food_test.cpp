/*
 * Checks how the food directory, FOOD/CATTY.DAT, is read, how a category is removed and how a new
 * directory is made, by running the real operations on files in a temporary directory. A test
 * seeds the files, queues the keys, runs an operation and then compares file bytes, screen text
 * and leftover keys. Record 1 of the directory is a header whose count includes itself, so three
 * categories give a count of 4 and the first category is record 2. An empty queue at the end shows
 * that the operation took all its keys; one request too many throws.
 */
#include "files/food.h"

#include <functional>

#include "builders.h"
#include "fixture.h"
#include "ops/operations.h"
#include "store/food.h"
#include "store/trap.h"
#include "text.h"
#include "ui/pick_list.h"

namespace nu::test {
namespace {

using build::Category;
using build::FoodFile;
using build::FoodHeader;
using build::FoodRecord;

const std::string Dir = "FOOD/CATTY.DAT";

// Three categories whose reserved bytes differ, so a moved record shows where its bytes went, and one
// record left behind by an earlier removal.
const Category Fruit{"FRUIT", "FRUITS", "ab"}, Veg{"VEG", "VEGETABLES", "cd"}, Grain{"GRAIN", "GRAINS", "ef"},
    Stale{"OLD", "LEFT BEHIND", "gh"};

// The count covers the header and three categories, so Stale is record 5, present in the file but
// outside the count. The count is passed as text because its blanks vary: the default has two
// before the digit, while a removal writes one.
std::string ThreeCategories(const std::string& count = "  4") {
    return FoodHeader(count, build::Version, "zz") + FoodRecord(Fruit) + FoodRecord(Veg) + FoodRecord(Grain) +
           FoodRecord(Stale);
}

// The dump puts bars, row numbers and line breaks between rows, so text that wraps onto a second
// row is not found.
bool ScreenHas(const Fixture& f, const std::string& text) {
    return f.dump().find(text) != std::string::npos;
}

struct FoodFixture : Fixture {
    FoodFixture() {
        state.config.Config.foodPath = "FOOD\\";
        mkdir("FOOD");
    }
    void categoryFiles() {
        for (const auto* c : {&Fruit, &Veg, &Grain})
            write("FOOD/" + c->fileStem + ".DAT", "foods of " + c->fileStem);
    }
};

// ---------------------------------------------------------------------------------------------------
// Reading the directory

struct ReadCase {
    const char* what;
    std::string bytes;
    bool valid;
    int count;            // FoodCategoryCount afterwards; 77 is the value it held before
    const char* refusal;  // behind "Reading FOOD categories" on the status line
};

// The count and the number of categories are separate so that they can disagree: "  5" with 2
// categories makes a file of three records that claims five.
std::string ManyCategories(const std::string& count, int categories) {
    std::string out = FoodHeader(count);
    for (int i = 0; i < categories; ++i)
        out += FoodRecord({"C" + std::to_string(i), "CATEGORY " + std::to_string(i)});
    return out;
}

// The table's limit is 101 records, the header and 100 categories; 102 is refused although all its
// records are present. Version 2.0 is accepted and 3.0 refused, and so is a 2.x version in lower
// case, so letter case counts.
TEST(ReadFoodCategories, VersionRuleCountAndLimits) {
    const ReadCase cases[] = {
        {"header only", FoodHeader("  1"), true, 1, ""},
        {"an older 2.x directory", FoodFile({Fruit}, "VERSION 2.0"), true, 2, ""},
        {"version 3", FoodFile({Fruit}, "VERSION 3.0"), false, 77,
         "INCOMPATIBLE VERSION OF food dir DATA FILE"},
        {"version text in lower case", FoodFile({Fruit}, "version 2.3A"), false, 77,
         "INCOMPATIBLE VERSION OF food dir DATA FILE"},
        {"count written after a removal", ThreeCategories(" 4"), true, 4, ""},
        {"the full table", ManyCategories("  101", 100), true, 101, ""},
        {"one record more than the table holds", ManyCategories("  102", 101), false, 77,
         "FOOD DIRECTORY HAS MORE THAN 100 CATEGORIES"},
        {"a count past the end of the file", ManyCategories("  5", 2), false, 77,
         "FOOD DIRECTORY IS SHORTER THAN ITS COUNT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FoodFixture f;
        f.write(Dir, c.bytes);
        // Planted values: a refused directory must leave the old count alone, and a short one must
        // not touch table entry 5.
        f.state.food.FoodCategoryCount = 77;
        f.state.food.FoodCategoryTable[5] = {"SENTINEL", "SENTINEL"};
        const FoodDirectoryRead got = ReadFoodDirectory(f.state, MissingFile::Ask);
        EXPECT_EQ(f.state.food.FoodDirectoryValid, c.valid);
        EXPECT_EQ(f.state.food.FoodCategoryCount, c.count);
        // The reason is the caller's to show, on its own notice; the status row says only what is read.
        EXPECT_EQ(f.row(24), "Reading FOOD categories") << f.dump();
        EXPECT_EQ(FoodRefusalMessage(got), c.refusal);
        // The directory stays open for the caller only when it was read.
        EXPECT_EQ(f.files.IsOpen(), c.valid);
        // Records behind the count are never read.
        if (c.count < 5) {
            // Reached with counts 1, 2 and 4. The full table rightly fills entry 5, and the
            // refused cases keep 77, so both are passed over.
            EXPECT_EQ(f.state.food.FoodCategoryTable[5].fileStem, "SENTINEL");
        }
    }
}

TEST(ReadFoodCategories, TableHoldsRecordsOneToCountWithBlanksKept) {
    FoodFixture f;
    f.write(Dir, ThreeCategories());
    ReadFoodCategories(f.state, MissingFile::Ask);
    ASSERT_EQ(f.state.food.FoodCategoryCount, 4);
    // Entry numbers are record numbers, and the header is stored like a category: its count lands
    // in the eight-character stem and its version text in the 26-character name. The categories
    // therefore start at entry 2.
    EXPECT_EQ(f.state.food.FoodCategoryTable[1].fileStem, "  4     ");
    EXPECT_EQ(f.state.food.FoodCategoryTable[1].categoryName, build::Pad(build::Version, 26));
    EXPECT_EQ(f.state.food.FoodCategoryTable[3].fileStem, "VEG     ");
    EXPECT_EQ(f.state.food.FoodCategoryTable[3].categoryName, build::Pad("VEGETABLES", 26));
    EXPECT_EQ(f.state.food.FoodCategoryTable[4].fileStem, "GRAIN   ");
}

TEST(ReadFoodCategories, MissingDirectoryIsNotValid) {
    FoodFixture f;
    f.keys({"x"});  // gives up in the disk dialogue
    ReadFoodCategories(f.state, MissingFile::Ask);
    EXPECT_EQ(f.row(2), "CATTY.DAT is not on this disk") << f.dump();
    EXPECT_FALSE(f.state.food.FoodDirectoryValid);
    EXPECT_FALSE(f.exists(Dir));
}

// ---------------------------------------------------------------------------------------------------
// Option 3

struct RemoveCase {
    const char* what;
    std::string pick;
    std::string after;  // CATTY.DAT afterwards
    const char* removedFile;
};

// Both cases keep all five records in the file. Picking 2 copies record 4, GRAIN, over FRUIT and
// lowers the count from 4 to 3, so GRAIN is live in record 2 and its copy in record 4 is now
// outside the count. Picking 4 moves nothing: the lower count alone drops GRAIN.
TEST(RemoveFoodCategory, LastRecordFillsTheGapAndTheCountDrops) {
    const RemoveCase cases[] = {
        // The last category, reserved bytes and all, moves into record 2; its old copy stays behind.
        {"from the middle", "2",
         FoodHeader(" 3", build::Version, "zz") + FoodRecord(Grain) + FoodRecord(Veg) + FoodRecord(Grain) +
             FoodRecord(Stale),
         "FOOD/FRUIT.DAT"},
        {"the last one", "4",
         FoodHeader(" 3", build::Version, "zz") + FoodRecord(Fruit) + FoodRecord(Veg) + FoodRecord(Grain) +
             FoodRecord(Stale),
         "FOOD/GRAIN.DAT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FoodFixture f;
        f.write(Dir, ThreeCategories());
        f.categoryFiles();
        f.keys({c.pick, key::Enter, "y"});
        RemoveFoodCategory(f.state);
        EXPECT_EQ(f.read(Dir), c.after);
        EXPECT_FALSE(f.exists(c.removedFile));
        // GRAIN.DAT must survive even when GRAIN's record is moved: the file deleted belongs to
        // the category picked, not to the record that fills its place.
        for (const auto* other : {"FOOD/FRUIT.DAT", "FOOD/VEG.DAT", "FOOD/GRAIN.DAT"})
            if (std::string(other) != c.removedFile) {
                EXPECT_TRUE(f.exists(other)) << other;
            }
        EXPECT_TRUE(ScreenHas(f, "Have removed " + build::Pad(c.pick == "2" ? "FRUITS" : "GRAINS", 26) +
                                     " file name FOOD\\" + (c.pick == "2" ? "FRUIT" : "GRAIN") + ".DAT"))
            << f.dump();
        // The table is read again from the file.
        EXPECT_EQ(f.state.food.FoodCategoryCount, 3);
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

TEST(RemoveFoodCategory, ShowsTheListAndAsksBeforeRemoving) {
    FoodFixture f;
    f.write(Dir, ThreeCategories());
    f.categoryFiles();
    f.keys({"3", key::Enter, "n"});
    RemoveFoodCategory(f.state);
    EXPECT_EQ(f.row(1), "ESC or A  to abort this area --rmvfod");
    EXPECT_EQ(f.row(2), "which food do you want to remove");
    EXPECT_EQ(f.state.personnel.ListItems[1], build::Pad(build::Version, 26));
    EXPECT_EQ(f.state.personnel.ListItems[3], build::Pad("VEGETABLES", 26));
    // The list shows the header's version text first and the categories by record number.
    EXPECT_EQ(f.text(8, 1, 18), "  1   VERSION 2.3A") << f.dump();
    // Entry n is drawn on row 7 + n, so entry 4 is on row 11.
    EXPECT_EQ(f.text(11, 1, 12), "  4   GRAINS");
    EXPECT_TRUE(
        ScreenHas(f, "Are you sure you want me to remove " + build::Pad("VEGETABLES", 26) + "? <Y/N> "))
        << f.dump();
}

// Enter alone counts as no. The number 5 is refused even though the file holds a fifth record, the
// stale one: the limit is the count of 4, not the length of the file.
TEST(RemoveFoodCategory, ChangesNothingUnlessConfirmedForACategory) {
    const struct {
        const char* what;
        std::vector<KeyItem> keys;
    } cases[] = {
        {"answer N", {"3", key::Enter, "n"}},   {"answer Enter", {"3", key::Enter, key::Enter}},
        {"Esc in the list", {key::Esc}},        {"A in the list", {"a", key::Enter}},
        {"the header line", {"1", key::Enter}}, {"a number past the count", {"5", key::Enter}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FoodFixture f;
        f.write(Dir, ThreeCategories());
        f.categoryFiles();
        for (const auto& k : c.keys) f.keys({k});
        RemoveFoodCategory(f.state);
        EXPECT_EQ(f.read(Dir), ThreeCategories());
        for (const auto* file : {"FOOD/FRUIT.DAT", "FOOD/VEG.DAT", "FOOD/GRAIN.DAT"})
            EXPECT_TRUE(f.exists(file));
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

// The file to delete is named by the stem plus .DAT, so a stem read from the directory could point
// elsewhere: "..\SECRT" means SECRT.DAT beside FOOD, and CATTY, in either letter case, means the
// directory itself. Such an entry is refused before the question, and the file, the directory and
// the other categories stay.
TEST(RemoveFoodCategory, RefusesAFileStemThatLeavesTheFoodDirectory) {
    for (const char* stem : {"..\\SECRT", "/SECRT", "A:SECRT", "..", "", "CATTY", "catty"}) {
        SCOPED_TRACE(stem);
        FoodFixture f;
        const std::string bytes = FoodFile({Fruit, {stem, "CRAFTED"}});
        f.write(Dir, bytes);
        f.write("SECRT.DAT", "not a food file");
        f.write(".DAT", "not a food file either");
        f.write("FOOD/FRUIT.DAT", "fruit");
        // A second y would confirm a removal that should never be offered.
        f.keys({"3", key::Enter, "y", "y"});
        RemoveFoodCategory(f.state);
        EXPECT_TRUE(ScreenHas(f, "Will not remove CRAFTED")) << f.dump();
        // Below the list, on rows of its own: every entry of the list is left as it was drawn.
        int refusal = 0;
        // refusal stays 0 when no row begins with the message, and the comparison below then fails
        // as well.
        for (int r = 1; r <= TextScreen::Rows && refusal == 0; ++r)
            if (f.row(r).starts_with("Will not remove CRAFTED")) refusal = r;
        EXPECT_GT(refusal, PickListLastRow(3)) << f.dump();
        EXPECT_EQ(f.row(8), "  1   VERSION 2.3A") << f.dump();
        EXPECT_EQ(f.row(8).find("PRESS"), std::string::npos) << f.dump();
        EXPECT_NE(f.row(10).find("CRAFTED"), std::string::npos) << f.dump();
        EXPECT_FALSE(ScreenHas(f, "Are you sure"));
        // The first y was taken as the key press after the refusal; the second is still queued, so
        // no question took it.
        EXPECT_EQ(f.keyboard.queue.size(), 1u);
        EXPECT_EQ(f.read(Dir), bytes);
        EXPECT_EQ(f.read("SECRT.DAT"), "not a food file");
        EXPECT_TRUE(f.exists(".DAT"));
        EXPECT_TRUE(f.exists("FOOD/FRUIT.DAT"));
    }
}

// Runs an action as the n-th key is taken: the user swaps disks, or the test looks at the screen
// before a dialogue clears it.
class HookedKeyboard : public Keyboard {
  public:
    explicit HookedKeyboard(ScriptedKeyboard& inner) : inner_(inner) {}
    KeyEvent Next() override {
        KeyEvent k = inner_.Next();
        // Keys are counted from 1, so the default of 0 in at fires for none. The action runs after
        // the key has left the script but before the program gets it, so the screen is still the
        // one the program was waiting on.
        if (++taken_ == at) action();
        return k;
    }
    LockState Locks() override { return inner_.Locks(); }
    int at = 0;
    std::function<void()> action;

  private:
    ScriptedKeyboard& inner_;
    int taken_ = 0;
};

TEST(RemoveFoodCategory, MissingCategoryFileStillLeavesTheDirectory) {
    FoodFixture f;
    f.write(Dir, ThreeCategories());
    f.write("FOOD/FRUIT.DAT", "fruit");
    f.write("FOOD/GRAIN.DAT", "grain");
    // The later disk dialogue replaces the question on the screen, so the screen is captured as
    // the y is taken: 3, Enter and x are keys 1 to 3.
    std::string atQuestion;
    HookedKeyboard kb(f.keyboard);
    kb.at = 4;  // the y of the question
    kb.action = [&] { atQuestion = f.dump(); };
    // The fixture's own state was built with the plain keyboard, so the hook needs a second
    // ProgramState. It shares the screen and files but has its own configuration, hence the copy
    // below, without which it would lack the food path.
    ProgramState s(f.screen, kb, f.files, f.clock, f.process, f.settings);
    s.config.Config = f.state.config.Config;
    // VEG.DAT is missing: give up in the disk dialogue at the check and again at the deletion.
    f.keys({"3", key::Enter, "x", "y", "x"});
    RemoveFoodCategory(s);
    EXPECT_NE(atQuestion.find("I was not able to find the data file for " + build::Pad("VEGETABLES", 26)),
              std::string::npos)
        << atQuestion;
    EXPECT_NE(atQuestion.find("Are you sure you want me to remove " + build::Pad("VEGETABLES", 26)),
              std::string::npos);
    EXPECT_TRUE(ScreenHas(f, "VEG.DAT is not on this disk")) << f.dump();
    EXPECT_TRUE(ScreenHas(f, "Have removed " + build::Pad("VEGETABLES", 26) + " file name FOOD\\VEG.DAT"));
    EXPECT_EQ(f.read(Dir), FoodHeader(" 3", build::Version, "zz") + FoodRecord(Fruit) + FoodRecord(Grain) +
                               FoodRecord(Grain) + FoodRecord(Stale));
    EXPECT_TRUE(f.keyboard.queue.empty());
}

// This holds the order of a removal: the directory is updated first and the category file deleted
// after it. The other way round, a failure in between would leave a listed category without its
// file.
TEST(RemoveFoodCategory, DirectoryGoneBeforeItsRewriteKeepsTheCategoryFile) {
    FoodFixture f;
    f.write(Dir, ThreeCategories());
    f.categoryFiles();
    // The third look for a file is the directory read again before it is rewritten: it is not
    // found, and the user gives up. The category is still listed, so its file must stay.
    f.files.InjectFault(FileOp::TestOpen, ENOENT, 2, -1);
    // The fault lets two checks pass and fails all later ones, so looking again could not find the
    // directory either.
    f.keys({"2", key::Enter, "y", "x", "x"});
    RemoveFoodCategory(f.state);
    EXPECT_TRUE(f.exists("FOOD/FRUIT.DAT"));
    EXPECT_EQ(f.read(Dir), ThreeCategories());
    EXPECT_TRUE(ScreenHas(f, "The food directory was not updated; it still lists FRUITS")) << f.dump();
    EXPECT_TRUE(f.keyboard.queue.empty());
}

TEST(RemoveFoodCategory, DirectorySwappedDuringTheDialogueIsLeftAlone) {
    FoodFixture f;
    f.write(Dir, ThreeCategories());
    f.categoryFiles();
    // This directory is compatible and also has a record 2, so checking the version and the number
    // would not be enough: going by the number alone, the removal would hit MEATS instead of
    // FRUITS.
    const std::string other = FoodFile({{"MEAT", "MEATS", "mm"}, {"FISH", "FISH", "ff"}});
    // The user swaps disks while the question is up: the other disk has its own, compatible directory.
    HookedKeyboard kb(f.keyboard);
    kb.at = 3;  // the y of the question
    kb.action = [&] { f.write(Dir, other); };
    ProgramState s(f.screen, kb, f.files, f.clock, f.process, f.settings);
    s.config.Config = f.state.config.Config;
    f.keys({"2", key::Enter, "y", "x"});
    RemoveFoodCategory(s);
    EXPECT_EQ(f.read(Dir), other);
    EXPECT_TRUE(ScreenHas(f, "The food directory has changed since the list was shown")) << f.dump();
}

// The skip value picks the step that fails: with 0 the first write, which fills record 2, and with
// 1 the second, which lowers the count. In the second case the gap write has already succeeded,
// yet the file must read as it was seeded, so a part of the change must not remain on disk.
// Otherwise GRAIN would be listed twice under the old count.
TEST(RemoveFoodCategory, FailedDirectoryRewriteEndsTheProgramWithNothingChanged) {
    struct Case {
        const char* what;
        FileOp op;
        int skip;
    };
    for (const Case& c : {Case{"the gap", FileOp::Write, 0}, Case{"the count", FileOp::Write, 1},
                          Case{"the flush", FileOp::Sync, 0}}) {
        SCOPED_TRACE(c.what);
        FoodFixture f;
        f.write(Dir, ThreeCategories());
        f.categoryFiles();
        f.files.InjectFault(c.op, EIO, c.skip);
        f.keys({"2", key::Enter, "y"});
        ExpectExit([&] { RemoveFoodCategory(f.state); });
        EXPECT_EQ(f.read(Dir), ThreeCategories());
        EXPECT_TRUE(f.exists("FOOD/FRUIT.DAT")) << "the file of a category still listed stays";
    }
}

TEST(RemoveFoodCategory, AReadOnlyDirectoryEndsTheRemovalBeforeTheFileIsDeleted) {
    for (int hostErrno : {EACCES, EROFS}) {
        FoodFixture f;
        f.write(Dir, ThreeCategories());
        f.categoryFiles();
        // These two errors do not refuse the open: FaultyFiles lets it succeed and marks the file
        // read-only, so the list can still be read and the removal has to stop later. Times of -1
        // applies this to every open.
        f.files.InjectFault(FileOp::Open, hostErrno, 0, -1);
        f.keys({"2", key::Enter, "y"});
        ExpectExit([&] { RemoveFoodCategory(f.state); });
        EXPECT_EQ(f.read(Dir), ThreeCategories());
        EXPECT_TRUE(f.exists("FOOD/FRUIT.DAT"));
    }
}

// A count of 1 is the header alone, so there is nothing to pick; the single x answers the key
// prompt.
TEST(RemoveFoodCategory, HeaderOnlyHasNothingToRemove) {
    FoodFixture f;
    f.write(Dir, FoodHeader("  1"));
    f.keys({"x"});
    RemoveFoodCategory(f.state);
    EXPECT_EQ(f.row(3), "No food Categories to remove") << f.dump();
    EXPECT_EQ(f.row(4), "             PRESS ANY KEY");
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_EQ(f.read(Dir), FoodHeader("  1"));
}

// The second file has a compatible version and is refused for its size alone: 101 categories are
// one more than the table takes. The x is spent on the notice, so no category is picked.
TEST(RemoveFoodCategory, RefusesADirectoryItCannotUse) {
    const std::string incompatible = FoodFile({Fruit}, "VERSION 3.0");
    const std::string tooLarge = ManyCategories("  102", 101);
    for (const auto* bytes : {&incompatible, &tooLarge}) {
        FoodFixture f;
        f.write(Dir, *bytes);
        f.write("FOOD/FRUIT.DAT", "fruit");
        f.keys({"x"});
        RemoveFoodCategory(f.state);
        EXPECT_TRUE(ScreenHas(f, "Unable to open food directory")) << f.dump();
        EXPECT_TRUE(f.keyboard.queue.empty());
        EXPECT_EQ(f.read(Dir), *bytes);
        EXPECT_TRUE(f.exists("FOOD/FRUIT.DAT"));
    }
}

// ---------------------------------------------------------------------------------------------------
// Option 7, choice 3

struct NewCase {
    const char* what;
    bool present;
    std::string before;
    std::vector<KeyItem> keys;
    bool asked;
    std::string after;
};

// A compatible directory is asked about even when it is too large to read, an incompatible one is
// replaced without asking, and a missing one is created. Replacing writes just the header: for the
// incompatible file the count goes from 3 to 1 and the version becomes the current one, while the
// reserved qq and both old records stay, now outside the count.
TEST(NewFoodDirectory, AsksOnlyAboutACompatibleDirectory) {
    const std::string compatible = FoodFile({Fruit, Veg}, "VERSION 2.0");
    const std::string compatibleBody = FoodRecord(Fruit) + FoodRecord(Veg);
    const std::string incompatible = FoodHeader("  3", "VERSION 3.1", "qq") + compatibleBody;
    const std::string tooLarge = ManyCategories("  102", 101);
    const NewCase cases[] = {
        {"none there", false, "", {}, false, FoodHeader("  1")},
        // Only the header changes; the old records, and the header's reserved bytes, stay.
        {"compatible, yes", true, compatible, {"y"}, true, FoodHeader("  1") + compatibleBody},
        {"compatible, no", true, compatible, {"n"}, true, compatible},
        {"compatible, Enter", true, compatible, {key::Enter}, true, compatible},
        {"incompatible",
         true,
         incompatible,
         {},
         false,
         FoodHeader("  1", build::Version, "qq") + compatibleBody},
        {"compatible but too large, no", true, tooLarge, {"n"}, true, tooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FoodFixture f;
        if (c.present) f.write(Dir, c.before);
        for (const auto& k : c.keys) f.keys({k});
        NewFoodDirectory(f.state);
        EXPECT_EQ(f.read(Dir), c.after);
        EXPECT_EQ(ScreenHas(f, " I found a compatible food directory."), c.asked) << f.dump();
        EXPECT_EQ(ScreenHas(f, "Do you really want me to erase it? <Y/N> "), c.asked);
        EXPECT_TRUE(f.keyboard.queue.empty());
    }
}

TEST(NewFoodDirectory, WritesNothingWhenTheFoodDirectoryIsMissing) {
    FoodFixture f;
    // This replaces the path set by the fixture with a folder that does not exist, and the
    // operation must not create it.
    f.state.config.Config.foodPath = "GONE\\";
    f.keys({"x", "x"});  // gives up in the sub-directory dialogue, then any key
    NewFoodDirectory(f.state);
    EXPECT_TRUE(ScreenHas(f, "a file on subdirectory GONE  <DIR>, which I can't find.")) << f.dump();
    EXPECT_TRUE(ScreenHas(f, "No new food directory was written"));
    EXPECT_TRUE(f.keyboard.queue.empty());
    EXPECT_FALSE(f.exists("GONE"));
    EXPECT_FALSE(f.files.IsOpen());
}

}  // namespace
}  // namespace nu::test
