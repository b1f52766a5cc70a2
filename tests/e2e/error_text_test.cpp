// What the program writes on standard error on its way out comes from files and settings: a
// terminal must get it as text, never as a control sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "program.h"

namespace nu::e2e {
namespace {

std::string AllText(const PtyTerminal& t) {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += t.Row(r);
    return all;
}

TEST(ErrorText, ControlBytesFromFilesReachTheTerminalEscaped) {
    struct Case {
        const char* what;
        std::function<void(PtyTerminal&)> files;
        std::function<void(PtyTerminal&)> drive;
        std::string shown;
    };
    const Case cases[] = {
        {"a settings key that sets the window title",
         [](PtyTerminal& t) { t.WriteFile("NUTRUTIL.INI", "\x1b]0;owned\x07 = 1\n"); }, [](PtyTerminal&) {},
         "nutrona-util: NUTRUTIL.INI line 1: unknown setting \"\\x1b]0;owned\\x07\""},
        {"a people path with a CSI in its name, reported by the fatal error",
         [](PtyTerminal& t) {
             build::Config c;
             c.peoplePath =
                 "P\x9b"
                 "2J\\";
             WriteConfig(t, c);
             std::filesystem::create_directory(t.Dir() /
                                               "P\x9b"
                                               "2J");
             std::filesystem::create_symlink("/dev/zero", t.Dir() /
                                                              "P\x9b"
                                                              "2J" /
                                                              "DIETPRS.PRS");
         },
         [](PtyTerminal& t) {
             if (WaitForMenu(t)) t.Type("2");
         },
         "/P\\x9b2J/DIETPRS.PRS is a symbolic link; this program does not follow links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyTerminal t;
        c.files(t);
        t.Start();
        c.drive(t);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        EXPECT_TRUE(st.exited);
        EXPECT_NE(AllText(t).find(c.shown), std::string::npos) << t.Dump();
    }
}

}  // namespace
}  // namespace nu::e2e
