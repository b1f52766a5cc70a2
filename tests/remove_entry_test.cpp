// Options 2 and 3 take an entry out of a counted directory the same way: the last record moves
// into the gap, the count drops, and the file never grows, whatever it holds behind the count or
// however its last record ends. A data or category file another entry still names is kept.
#include "builders.h"
#include "files/food.h"
#include "ops/operations.h"
#include "people_fixture.h"

namespace nu::test {
namespace {

using build::Category;
using build::Person;

const std::vector<Person> FourPeople = {{"ANN", "SMITH", "PW", "ANN"},
                                        {"BO", "BROWN", "", "BO"},
                                        {"CY", "COLE", "C", "CY"},
                                        {"DI", "DORN", "DDDD", "DI"}};
const std::vector<Category> FourCategories = {
    {"FRUIT", "FRUITS", "ab"}, {"VEG", "VEGETABLES", "cd"}, {"GRAIN", "GRAINS", "ef"}, {"NUT", "NUTS", "gh"}};

struct Directory {
    const char* name;
    const char* path;
    size_t recordLength, countWidth;
    std::string bytes;   // count 5: four entries
    std::string behind;  // a record left behind the count by an earlier removal
};

// Shapes of the file around the counted records.
enum class Tail { Exact, RecordBehind, LineEndCut };

struct Fixture2 : PeopleFixture {
    Fixture2() {
        state.config.Config.foodPath = "FOOD\\";
        mkdir("FOOD");
        for (const Person& p : FourPeople) {
            write("PEOPLE/" + p.dataFile + ".PRS", build::PersonDataFile({}, "VERSION 2.3A " + p.dataFile));
            write("PEOPLE/" + p.dataFile + ".ALL", p.dataFile);
        }
        for (const Category& c : FourCategories)
            write("FOOD/" + c.fileStem + ".DAT", "foods of " + c.fileStem);
    }
};

void Remove(Fixture2& f, bool people, int chosen) {
    f.keys({std::to_string(chosen), key::Enter, "y"});
    if (people)
        RemovePerson(f.state);
    else
        RemoveFoodCategory(f.state);
}

TEST(RemoveEntry, TheLastRecordFillsTheGapAndTheFileNeverGrows) {
    const std::vector<Directory> directories = {
        {"personnel", "PEOPLE/DIETPRS.PRS", 68, 25, build::PersonnelFile(FourPeople),
         build::PersonnelRecord({"OLD", "GONE", "", "OLD"})},
        {"food", "FOOD/CATTY.DAT", 36, 8, build::FoodFile(FourCategories),
         build::FoodRecord({"OLD", "LEFT BEHIND", "zz"})},
    };
    for (const Directory& d : directories) {
        const bool people = d.recordLength == 68;
        for (Tail tail : {Tail::Exact, Tail::RecordBehind, Tail::LineEndCut}) {
            // Only the personnel records end in a line end that a copy may lose.
            if (tail == Tail::LineEndCut && !people) continue;
            for (int chosen = 2; chosen <= 5; ++chosen) {
                SCOPED_TRACE(std::string(d.name) + " tail " + std::to_string(static_cast<int>(tail)) +
                             " removing record " + std::to_string(chosen));
                Fixture2 f;
                std::string before = d.bytes;
                if (tail == Tail::RecordBehind) before += d.behind;
                if (tail == Tail::LineEndCut) before.resize(before.size() - 2);
                f.write(d.path, before);
                Remove(f, people, chosen);

                const std::string after = f.read(d.path);
                ASSERT_EQ(after.size(), before.size()) << f.dump();
                std::string expected = before;
                // The count, as a removal writes it: " 4", the rest of the header kept.
                expected.replace(0, d.countWidth, build::Pad(" 4", d.countWidth));
                std::string last = before.substr(4 * d.recordLength, d.recordLength);
                if (tail == Tail::LineEndCut) last += "\r\n";  // read whole, its line end put back
                if (chosen != 5) expected.replace((chosen - 1) * d.recordLength, d.recordLength, last);
                EXPECT_EQ(after, expected);
            }
        }
    }
}

TEST(RemoveEntry, AFileAnotherEntryNamesIsKeptAndTheScreenSaysWho) {
    // ANN and BO share ANNS (BO in lower case: names match without regard to case).
    {
        Fixture2 f;
        f.directory({{"ANN", "SMITH", "", "ANNS"}, {"BO", "BROWN", "", "anns"}, {"CY", "COLE", "", "CY"}});
        f.write("PEOPLE/ANNS.PRS", build::PersonDataFile());
        f.write("PEOPLE/ANNS.ALL", "all of ann");
        f.keys({"3", key::Enter, "y", key::Enter});
        RemovePerson(f.state);
        EXPECT_TRUE(f.exists("PEOPLE/ANNS.PRS"));
        EXPECT_TRUE(f.exists("PEOPLE/ANNS.ALL"));
        EXPECT_NE(f.dump().find("anns.PRS is kept: ANN SMITH uses it too"), std::string::npos) << f.dump();
        EXPECT_EQ(f.state.personnel.PersonnelCount, 3);
        EXPECT_TRUE(f.keyboard.queue.empty());  // the message waited for its key

        // With the last person who names them, the files go.
        f.keys({"2", key::Enter, "y"});
        RemovePerson(f.state);
        EXPECT_FALSE(f.exists("PEOPLE/ANNS.PRS"));
        EXPECT_FALSE(f.exists("PEOPLE/ANNS.ALL"));
        EXPECT_TRUE(f.exists("PEOPLE/CY.PRS"));
    }
    {
        Fixture2 f;
        f.write("FOOD/CATTY.DAT",
                build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEGETABLES"}, {"Fruit", "BERRIES"}}));
        f.keys({"2", key::Enter, "y", key::Enter});
        RemoveFoodCategory(f.state);
        EXPECT_TRUE(f.exists("FOOD/FRUIT.DAT"));
        EXPECT_NE(f.dump().find("FRUIT.DAT is kept: BERRIES uses it too"), std::string::npos) << f.dump();
        EXPECT_EQ(f.state.food.FoodCategoryCount, 3);
        EXPECT_TRUE(f.keyboard.queue.empty());

        f.keys({"2", key::Enter, "y"});  // BERRIES moved into record 2
        RemoveFoodCategory(f.state);
        EXPECT_FALSE(f.exists("FOOD/FRUIT.DAT"));
        EXPECT_TRUE(f.exists("FOOD/VEG.DAT"));
    }
}

}  // namespace
}  // namespace nu::test
