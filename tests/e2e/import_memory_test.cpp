// import days over the tables that cost a careless reader most, each as large as import takes
// (8 MiB), run by the real binary with its address space limited to 64 MiB: each ends with its
// answer and a status, never out of memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_shapes.h"
#include "program.h"

namespace nu::e2e {
namespace {

constexpr size_t Limit = size_t{64} << 20;  // all the program may map

TEST(ImportMemory, EveryShapeAtTheSizeLimitEndsWithItsAnswerIn64MiB) {
    for (const build::ImportShape& c : build::ImportShapes()) {
        SCOPED_TRACE(c.name);
        ASSERT_LE(c.table.size(), build::ImportCap);
        PtyTerminal dir;
        for (const auto& [path, bytes] : build::ImportDataSetFiles()) dir.WriteFile(path, bytes);
        dir.WriteFile("t", c.table);
        PlainRun run = RunWithoutTerminal(NU_BINARY, {"import", "days", "ANNS", "t", "--dry-run"}, dir.Dir(),
                                          30000ms, Limit);
        EXPECT_TRUE(run.status.exited) << "ended by a signal; " << run.err.substr(0, 300);
        if (!run.status.exited) continue;
        EXPECT_EQ(run.status.code, c.code) << run.err.substr(0, 300);
        if (c.code == 0) {
            EXPECT_NE(run.out.find("would change in A:\\PEOPLE\\ANNS.PRS (--dry-run"), std::string::npos)
                << run.out.substr(0, 300);
        } else {
            EXPECT_EQ(run.err.substr(0, 400),
                      ("nutrona-util import: t" + c.err + "; nothing was changed\n").substr(0, 400));
        }
    }
}

}  // namespace
}  // namespace nu::e2e
