// A NUTRUTIL.INI that cannot be used ends the screens and every command with one status, the one
// the manual page gives, and the same message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program.h"
#include "program_exit.h"

namespace nu::e2e {
namespace {

// Each pairing of a bad settings file with a way of starting the program gets its own terminal and
// folder, two times four runs in all. The bad file is planted before the start, and the run must
// then end by itself with the shared status and the case's message on the screen.
TEST(UnusableSettings, TheScreensAndTheCommandsEndWithOneStatus) {
    struct Case {
        const char* name;
        std::function<void(const PtyTerminal&)> plant;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a line that is no setting",
         [](const PtyTerminal& t) { t.WriteFile("NUTRUTIL.INI", "# fine\nColour = blue\n"); },
         "NUTRUTIL.INI line 2: unknown setting \"Colour\""},
        {"a folder where the file should be",
         [](const PtyTerminal& t) { std::filesystem::create_directory(t.Dir() / "nutrutil.ini"); },
         "nutrutil.ini is a directory"},
    };
    // The empty list passes no arguments, which starts the screens.
    const std::vector<std::vector<std::string>> runs = {{}, {"check"}, {"export", "people"}, {"init"}};
    EXPECT_EQ(StatusUnusableSettings, 2) << "the manual page's EXIT STATUS names 2";
    for (const Case& c : cases) {
        for (const auto& args : runs) {
            SCOPED_TRACE(std::string(c.name) + ", " + (args.empty() ? "the screens" : args[0]));
            PtyTerminal t;
            WriteConfig(t);
            c.plant(t);
            StartOptions options;
            options.args = args;
            t.Start(options);
            ExitStatus st;
            ASSERT_TRUE(t.WaitExit(st)) << t.Dump();
            // A run killed by a signal has no exit code to compare, so a normal exit is checked
            // first.
            EXPECT_TRUE(st.exited);
            EXPECT_EQ(st.code, StatusUnusableSettings) << t.Dump();
            EXPECT_TRUE(ScreenContains(t, c.message)) << t.Dump();
            // The test plants no personnel file itself, so one found here would come from the run,
            // `init` included.
            EXPECT_FALSE(t.Exists("DIETPRS.PRS")) << "nothing was started on the data";
        }
    }
}

}  // namespace
}  // namespace nu::e2e
