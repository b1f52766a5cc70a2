// Status texts the program prints before going to the disk reach the terminal, although the
// screen has moved on by the time the program waits for a key.
#include <gtest/gtest.h>

#include "program.h"

namespace nu::e2e {
namespace {

TEST(StatusBeforeWork, TheStartUpStatusGoesOutBeforeTheConfigurationIsRead) {
    PtyTerminal t;
    WriteConfig(t);
    t.Start();
    ASSERT_TRUE(WaitForMenu(t)) << t.Dump();
    const std::string& out = t.Transcript();
    size_t status = out.find("Checking Configuration File");
    ASSERT_NE(status, std::string::npos) << "the status text never reached the terminal";
    // It went out before the menu that followed the reading.
    size_t menu = out.find("Return", status);
    EXPECT_NE(menu, std::string::npos) << "no menu after the status text";
    t.Ctrl('c');
    ExitStatus st;
    EXPECT_TRUE(t.WaitExit(st));
}

}  // namespace
}  // namespace nu::e2e
