// What a shell user expects of the program's options: -h is --help, and help or version text that
// cannot be written (a full device) is a failure with a message, never a silent success.
#include <gtest/gtest.h>

#include "program.h"

namespace nu::e2e {
namespace {

TEST(CommandConventions, ShortHelpIsLongHelp) {
    PtyTerminal dir;
    PlainRun help = RunWithoutTerminal(NU_BINARY, {"--help"}, dir.Dir());
    ASSERT_EQ(help.status.code, 0);
    ASSERT_TRUE(help.out.starts_with("usage: nutrona-util")) << help.out;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-h"}, {"check", "-h"}, {"export", "days", "-h"}, {"init", "--help"}}) {
        PlainRun r = RunWithoutTerminal(NU_BINARY, args, dir.Dir());
        EXPECT_EQ(r.status.code, 0) << args[0];
        EXPECT_EQ(r.out, help.out) << args[0];
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.Dir()));
}

TEST(CommandConventions, HelpAndVersionToAFullDeviceFailWithAMessage) {
    PtyTerminal dir;
    for (const char* args : {"--help", "-h", "--version", "check --help"}) {
        SCOPED_TRACE(args);
        PlainRun r = RunWithoutTerminal(
            "/bin/sh", {"-c", std::string("exec \"$0\" ") + args + " >/dev/full", NU_BINARY}, dir.Dir());
        EXPECT_EQ(r.status.code, 1);
        EXPECT_EQ(r.err, "nutrona-util: could not write to standard output: No space left on device\n");
    }
}

}  // namespace
}  // namespace nu::e2e
