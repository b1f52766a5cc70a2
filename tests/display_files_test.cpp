#include "fixture.h"
#include "ops/operations.h"

namespace nu::test {
namespace {

struct DisplayFixture : Fixture {
    DisplayFixture() {
        state.Config.peoplePath = "PEOPLE\\";
        state.Config.foodPath = "FOOD\\";
    }
    void question() const {
        EXPECT_EQ(row(1), "Which data file subdirectory do you want to see?") << dump();
        EXPECT_EQ(row(2), "");
        EXPECT_EQ(row(3), "1 - Personnel Files");
        EXPECT_EQ(row(4), "2 - Food Files");
    }
};

TEST(DisplayDataFiles, EnterAndEscReturnAtOnce) {
    for (const auto& k : {key::Enter, key::Esc}) {
        DisplayFixture f;
        f.mkdir("PEOPLE");
        f.write("PEOPLE/DIETPRS.PRS", "x");
        f.keys({k});
        DisplayDataFiles(f.state);  // a listing would wait for a key that is not there
        f.question();
        EXPECT_EQ(f.row(5), "");
    }
}

TEST(DisplayDataFiles, OtherKeysAskAgain) {
    const std::vector<KeyItem> others = {"3", "0", "a", " ", key::Right, key::F1};
    for (const auto& other : others) {
        DisplayFixture f;
        f.mkdir("PEOPLE");
        f.write("PEOPLE/DIETPRS.PRS", "x");
        f.keys({other});
        f.keys({key::Esc});
        DisplayDataFiles(f.state);
        EXPECT_TRUE(f.keyboard.queue.empty());
        f.question();
        EXPECT_EQ(f.row(5), "");
    }
}

}  // namespace
}  // namespace nu::test
