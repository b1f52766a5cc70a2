#include "files/food.h"

#include <functional>

#include "builders.h"
#include "files/trap.h"
#include "fixture.h"
#include "ops/operations.h"
#include "ui/waits.h"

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

std::string ThreeCategories(const std::string& count = "  4") {
    return FoodHeader(count, build::Version, "zz") + FoodRecord(Fruit) + FoodRecord(Veg) + FoodRecord(Grain) +
           FoodRecord(Stale);
}

bool ScreenHas(const Fixture& f, const std::string& text) {
    return f.dump().find(text) != std::string::npos;
}

struct FoodFixture : Fixture {
    FoodFixture() {
        state.Config.foodPath = "FOOD\\";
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
    const char* valid;
    int count;            // FoodCategoryCount afterwards; 77 is the value it held before
    const char* refusal;  // behind "Reading FOOD categories" on the status line
};

std::string ManyCategories(const std::string& count, int categories) {
    std::string out = FoodHeader(count);
    for (int i = 0; i < categories; ++i)
        out += FoodRecord({"C" + std::to_string(i), "CATEGORY " + std::to_string(i)});
    return out;
}

TEST(ReadFoodCategories, VersionRuleCountAndLimits) {
    const ReadCase cases[] = {
        {"header only", FoodHeader("  1"), "Y", 1, ""},
        {"an older 2.x directory", FoodFile({Fruit}, "VERSION 2.0"), "Y", 2, ""},
        {"version 3", FoodFile({Fruit}, "VERSION 3.0"), "N", 77,
         "INCOMPATIBLE VERSION OF food dir DATA FILE"},
        {"version text in lower case", FoodFile({Fruit}, "version 2.3A"), "N", 77,
         "INCOMPATIBLE VERSION OF food dir DATA FILE"},
        {"count written after a removal", ThreeCategories(" 4"), "Y", 4, ""},
        {"the full table", ManyCategories("  101", 100), "Y", 101, ""},
        {"one record more than the table holds", ManyCategories("  102", 101), "N", 77,
         "FOOD DIRECTORY HAS MORE THAN 100 CATEGORIES"},
        {"a count past the end of the file", ManyCategories("  5", 2), "N", 77,
         "FOOD DIRECTORY IS SHORTER THAN ITS COUNT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FoodFixture f;
        f.write(Dir, c.bytes);
        f.state.FoodCategoryCount = 77;
        f.state.FoodCategoryTable[5] = {"SENTINEL", "SENTINEL"};
        ReadFoodCategories(f.state);
        EXPECT_EQ(f.state.FileError, 0);
        EXPECT_EQ(f.state.FoodDirectoryValid, c.valid);
        EXPECT_EQ(f.state.FoodCategoryCount, c.count);
        EXPECT_EQ(f.text(24, 1, 23), "Reading FOOD categories");
        EXPECT_EQ(TrimRight(f.text(24, 24, 57)), c.refusal) << f.dump();
        // The directory stays open for the caller only when it was read.
        EXPECT_EQ(f.files.IsOpen(), std::string(c.valid) == "Y");
        // Records behind the count are never read.
        if (c.count < 5) {
            EXPECT_EQ(f.state.FoodCategoryTable[5].fileStem, "SENTINEL");
        }
    }
}

TEST(ReadFoodCategories, TableHoldsRecordsOneToCountWithBlanksKept) {
    FoodFixture f;
    f.write(Dir, ThreeCategories());
    ReadFoodCategories(f.state);
    ASSERT_EQ(f.state.FoodCategoryCount, 4);
    EXPECT_EQ(f.state.FoodCategoryTable[1].fileStem, "  4     ");
    EXPECT_EQ(f.state.FoodCategoryTable[1].categoryName, build::Pad(build::Version, 26));
    EXPECT_EQ(f.state.FoodCategoryTable[3].fileStem, "VEG     ");
    EXPECT_EQ(f.state.FoodCategoryTable[3].categoryName, build::Pad("VEGETABLES", 26));
    EXPECT_EQ(f.state.FoodCategoryTable[4].fileStem, "GRAIN   ");
}

TEST(ReadFoodCategories, MissingDirectoryIsNotValid) {
    FoodFixture f;
    f.keys({"x"});  // gives up in the disk dialogue
    ReadFoodCategories(f.state);
    EXPECT_NE(f.state.FileError, 0);
    EXPECT_EQ(f.state.FoodDirectoryValid, "N");
    EXPECT_FALSE(f.exists(Dir));
}

// ---------------------------------------------------------------------------------------------------
// Option 3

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
        f.state.SubmenuChoice = 3;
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
    f.state.SubmenuChoice = 3;
    f.state.Config.foodPath = "GONE\\";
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
