// The demo data writer as run by tools/run-demo and by hand.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "pty_terminal.h"

namespace nu::e2e {
namespace {

// Each case runs in a fresh, empty directory, so an entry found there afterwards must come from
// that run.
TEST(DemoData, HelpAndNamesThatLookLikeOptions) {
    struct Case {
        std::vector<std::string> args;
        int code;
        bool wantsOut;
    };
    for (const Case& c : {Case{{"--help"}, 0, true}, Case{{"-x"}, 2, false}, Case{{"--frobnicate"}, 2, false},
                          Case{{"-"}, 2, false}, Case{{}, 2, false}}) {
        // args[0] on an empty vector is undefined, so the case without arguments gets a label of
        // its own.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        SCOPED_TRACE(shown);
        PtyTerminal dir;
        PlainRun run = RunWithoutTerminal(NU_DEMO_DATA, c.args, dir.Dir());
        EXPECT_TRUE(run.status.exited);
        EXPECT_EQ(run.status.code, c.code) << run.out << run.err;
        EXPECT_EQ(run.out.empty(), !c.wantsOut) << run.out;
        // Asked for with --help, the usage goes to standard output with code 0; after a bad or
        // missing argument it goes to standard error with code 2.
        EXPECT_NE((c.wantsOut ? run.out : run.err).find("usage: nutrona-demo-data DIRECTORY"),
                  std::string::npos);
        // Nothing was created under the argument's name.
        size_t entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Dir())) ++entries;
        EXPECT_EQ(entries, 0u);
    }
}

TEST(DemoData, WritesTheDataSetIntoTheNamedDirectory) {
    PtyTerminal dir;
    // The relative name resolves against the run's working directory, so "set" ends up as
    // dir.Dir()/set, where the loop below looks.
    PlainRun run = RunWithoutTerminal(NU_DEMO_DATA, {"set"}, dir.Dir());
    EXPECT_EQ(run.status.code, 0) << run.err;
    for (const char* f : {"set/NU2-FIG.CNF", "set/PEOPLE/DIETPRS.PRS", "set/FOOD/CATTY.DAT", "set/NUTR.EXE"})
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(dir.Dir()) / f)) << f;
}

}  // namespace
}  // namespace nu::e2e
