// What the program writes on standard error on its way out comes from files and settings: a
// terminal must get it as text, never as a control sequence.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "program.h"

namespace nu::e2e {
namespace {

// Joins the rows with no separator, so a message that wraps at the right edge can still be found
// as one string.
std::string AllText(const PtyTerminal& t) {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += t.Row(r);
    return all;
}

TEST(ErrorText, ControlBytesFromFilesReachTheTerminalEscaped) {
    // The literal is split because a hex escape takes every hex digit that follows: "\x9b2J" would
    // read as \x9b2, too large for a char. As a one-byte CSI, 0x9b followed by 2J tells a terminal
    // to erase the screen.
    const std::string csiName =
        "P\x9b"
        "2J";
    struct Case {
        const char* what;
        std::function<void(PtyTerminal&)> files;
        std::function<void(PtyTerminal&)> start;
        // The doubled backslashes make this visible text: \x1b here is four characters, not the
        // ESC byte.
        std::string shown;
    };
    const Case cases[] = {
        {"a settings key that sets the window title",
         [](PtyTerminal& t) { t.WriteFile("NUTRUTIL.INI", "\x1b]0;owned\x07 = 1\n"); },
         [](PtyTerminal& t) { t.Start(); },
         "nutrona-util: NUTRUTIL.INI line 1: unknown setting \"\\x1b]0;owned\\x07\""},
        {"a folder with a CSI in its name, reported by the fatal error of the start-up check",
         [&](PtyTerminal& t) {
             std::filesystem::create_directory(t.Dir() / csiName);
             std::filesystem::create_symlink("/dev/zero", t.Dir() / csiName / "NU2-FIG.CNF");
         },
         [&](PtyTerminal& t) {
             StartOptions o;
             // The single quotes keep the shell from interpreting the path, and exec replaces the
             // shell, so the exit status is the program's own.
             o.args = {"-c", "cd '" + (t.Dir() / csiName).string() + "' && exec " NU_BINARY};
             t.Start("/bin/sh", o);
         },
         "/P\\x9b2J/NU2-FIG.CNF is a symbolic link; this program does not follow links"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PtyTerminal t;
        c.files(t);
        c.start(t);
        ExitStatus st;
        ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
        EXPECT_TRUE(st.exited);
        EXPECT_NE(AllText(t).find(c.shown), std::string::npos) << t.Dump();
    }
}

}  // namespace
}  // namespace nu::e2e
