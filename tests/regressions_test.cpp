// Faults found by the damaged-file corpus, the fault injection and the fuzz targets, each kept as
// the smallest run that showed it.
#include "builders.h"
#include "fixture.h"
#include "program_run.h"

namespace nu::test {
namespace {

void WriteConfigAndDirectories(Fixture& f) {
    build::Config c;
    c.peoplePath = "PEOPLE\\";
    c.foodPath = "FOOD\\";
    f.write("NU2-FIG.CNF", build::ConfigFile(c));
    f.write("PEOPLE/DIETPRS.PRS", build::PersonnelFile({{"ANN", "SMITH", "", "ANN"}}));
    f.write("FOOD/CATTY.DAT", build::FoodFile({{"FRUIT", "FRUITS"}}));
}

// A directory where a new directory file is to be made used to end the program with a fatal
// error 75; the files layer now takes it for a missing file (as its check and its deletion do), so
// the option says nothing was written and the run goes on.
TEST(NewDirectoryFileWhereADirectoryStands, IsNotWrittenAndTheRunGoesOn) {
    struct Case {
        std::string path;
        std::vector<KeyItem> keys;
        std::string message;
    };
    for (const Case& c : {Case{"PEOPLE/DIETPRS.PRS", {"7", "2"}, "No personnel directory was started."},
                          Case{"FOOD/CATTY.DAT", {"7", "3"}, "No new food directory was written"}}) {
        SCOPED_TRACE(c.path);
        Fixture f;
        WriteConfigAndDirectories(f);
        std::filesystem::remove(f.host(c.path));
        f.mkdir(c.path);
        const Tree before = Snapshot(f.dir.path());
        RunResult r = RunProgram(f, c.keys);
        EXPECT_TRUE(r.Completed()) << r.exit.message;
        EXPECT_TRUE(r.Saw(c.message));
        EXPECT_TRUE(Changed(before, Snapshot(f.dir.path())).empty());
    }
}

}  // namespace
}  // namespace nu::test
