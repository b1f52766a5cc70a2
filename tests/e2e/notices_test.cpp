// One problem, one notice, in a real terminal: a damaged personnel directory met from the menu.
#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace nu::e2e {
namespace {

TEST(Notices, ADamagedDirectoryIsOneNoticeOnRowsOfItsOwnAndOneKey) {
    PtyTerminal t;
    WriteConfig(t);
    // The count names four records; the file holds the header and one person.
    t.WriteFile("DIETPRS.PRS",
                build::PersonnelHeader("  4") + build::PersonnelRecord({"ANN", "SMITH", "", "ANN"}));
    ASSERT_TRUE(StartAtMenu(t));
    const std::string title = t.Row(1);
    t.Type("8");
    ASSERT_TRUE(t.WaitFor([&] { return ScreenContains(t, "INVALID PERSONNEL FILE"); })) << t.Dump();
    t.WaitQuiet();
    int reason = 0;
    for (int r = 1; r <= 25 && reason == 0; ++r)
        if (t.Row(r).find("Personnel file is shorter than its count") != std::string::npos) reason = r;
    ASSERT_GT(reason, 0) << t.Dump();
    EXPECT_EQ(t.Row(reason), "Personnel file is shorter than its count") << t.Dump();
    EXPECT_EQ(t.Row(reason + 1), "INVALID PERSONNEL FILE") << t.Dump();
    EXPECT_EQ(t.Row(reason + 2), "             PRESS ANY KEY") << t.Dump();
    EXPECT_EQ(t.Row(1), title) << "the title stays\n" << t.Dump();
    t.Type("x");  // one key, and the menu is back
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    EXPECT_FALSE(ScreenContains(t, "INVALID PERSONNEL FILE")) << t.Dump();
}

}  // namespace
}  // namespace nu::e2e
