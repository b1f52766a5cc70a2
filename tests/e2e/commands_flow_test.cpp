// The commands of the real binary as a script or a user in a shell runs them: standard input and
// output pipes or a terminal, the exit status the shell sees, and a data set on a read-only copy.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "program.h"

namespace nu::e2e {
namespace {

void WriteDataSet(const PtyTerminal& t) {
    build::Config c;
    c.lastName = "SMITH";
    c.firstName = "ANN";
    c.dataFile = "ANNS";
    c.peoplePath = "A:\\PEOPLE\\";
    c.foodPath = "A:\\FOOD\\";
    t.WriteFile("NU2-FIG.CNF", build::ConfigFile(c));
    t.WriteFile("PEOPLE/DIETPRS.PRS", build::PersonnelFile({{"ANN", "SMITH", "ROBIN", "ANNS"}}));
    t.WriteFile("PEOPLE/ANNS.PRS", build::PersonDataFile({build::Day{0, 2150, 155, 2012}}));
    t.WriteFile("FOOD/CATTY.DAT", build::FoodFile({{"FRUIT", "FRUITS"}}));
    t.WriteFile("FOOD/FRUIT.DAT", "fruit");
}

// Every file and folder below dir with its size, modification time and mode.
std::string Listing(const std::filesystem::path& dir) {
    std::string out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        out += e.path().string() + " " + std::to_string(st.st_size) + " " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
               std::to_string(st.st_mode) + "\n";
    }
    return out;
}

TEST(Commands, ExitStatusesThroughPipes) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool damaged;  // the personnel directory of another version
        int code;
        std::string outStart, errStart;
    };
    const std::vector<Case> cases = {
        {"check, sound", {"check"}, false, 0, "where: configuration", ""},
        {"check, damaged", {"check", "--json"}, true, 1, "{\n  \"where\"", ""},
        {"export people",
         {"export", "people"},
         false,
         0,
         "number,last_name,first_name,data_file\r\n2,SMITH,ANN,ANNS\r\n",
         ""},
        {"export people, damaged",
         {"export", "people"},
         true,
         1,
         "",
         "A:\\PEOPLE\\DIETPRS.PRS record 1: version"},
        {"export days", {"export", "days", "ANNS", "--year", "2024"}, false, 0, "date,day,", ""},
        {"init over a configuration",
         {"init"},
         false,
         1,
         "",
         "nutrona-util init: a configuration is already there"},
        {"a wrong option",
         {"check", "--fast"},
         false,
         2,
         "",
         "nutrona-util check: unknown argument \"--fast\"\nusage:"},
        {"a wrong command", {"chek"}, false, 2, "", "nutrona-util: unknown argument \"chek\"\nusage:"},
        {"help", {"--help"}, false, 0, "usage: nutrona-util", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyTerminal dir;
        WriteDataSet(dir);
        if (c.damaged) dir.WriteFile("PEOPLE/DIETPRS.PRS", build::PersonnelFile({}, "VERSION 3.0"));
        PlainRun run = RunWithoutTerminal(NU_BINARY, c.args, dir.Dir());
        ASSERT_TRUE(run.status.exited);
        EXPECT_EQ(run.status.code, c.code) << run.out << run.err;
        EXPECT_TRUE(run.out.starts_with(c.outStart)) << run.out;
        if (c.outStart.empty()) {
            EXPECT_EQ(run.out, "");
        }
        EXPECT_TRUE(run.err.starts_with(c.errStart)) << run.err;
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "");
        }
    }
}

TEST(Commands, HelpListsEveryCommandOnItsOwnLine) {
    PtyTerminal dir;
    PlainRun run = RunWithoutTerminal(NU_BINARY, {"--help"}, dir.Dir());
    for (const char* line :
         {"\n  check [--json] ", "\n  export people [--json] ", "\n  export food [--json] ",
          "\n  export days PERSON [--year YYYY] [--zeros] [--json]\n", "\n  init "})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

TEST(Commands, InitThenTheScreensStartNotConfigured) {
    PtyTerminal t;
    PlainRun run = RunWithoutTerminal(NU_BINARY, {"init"}, t.Dir());
    ASSERT_EQ(run.status.code, 0) << run.err;
    PlainRun again = RunWithoutTerminal(NU_BINARY, {"init"}, t.Dir());
    EXPECT_EQ(again.status.code, 1);
    ASSERT_TRUE(StartAtMenu(t)) << t.Dump();
    EXPECT_TRUE(ScreenContains(t, NotConfiguredRule)) << t.Dump();
    EXPECT_EQ(HighlightedOption(t), 4);
}

// A command run on the data set with the pty as its terminal, to its end.
bool RunInTerminal(PtyTerminal& t, const std::vector<std::string>& args, ExitStatus& st) {
    WriteDataSet(t);
    StartOptions options;
    options.args = args;
    t.Start(options);
    return t.WaitExit(st);
}

TEST(Commands, CheckInATerminalPrintsItsReportAndGivesTheTerminalBack) {
    PtyTerminal t;
    ExitStatus st;
    ASSERT_TRUE(RunInTerminal(t, {"check"}, st)) << t.Dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 0);
    EXPECT_TRUE(ScreenContains(t, "nothing wrong in 5 files")) << t.Dump();
    EXPECT_FALSE(t.AltScreen());
    EXPECT_TRUE(t.TermiosBack());
}

// report writes HTML for a browser: into a terminal it writes none, and says how to get the page.
TEST(Commands, ReportInATerminalSaysWhereThePageGoesInsteadOfPrintingIt) {
    PtyTerminal t;
    ExitStatus st;
    ASSERT_TRUE(RunInTerminal(t, {"report", "ANNS"}, st)) << t.Dump();
    EXPECT_TRUE(st.exited);
    EXPECT_EQ(st.code, 2);
    EXPECT_FALSE(ScreenContains(t, "</html>")) << t.Dump();
    EXPECT_TRUE(ScreenContains(t, "nutrona-util report ANNS > ANNS.html")) << t.Dump();
    EXPECT_TRUE(t.TermiosBack());
    // Into a file or a pipe the page goes as before.
    PlainRun run = RunWithoutTerminal(NU_BINARY, {"report", "ANNS"}, t.Dir());
    EXPECT_EQ(run.status.code, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("<!DOCTYPE html>"));
}

// On a copy that cannot be written at all (a read-only bind mount in a private mount namespace),
// check reports exactly what it reports on the writable original, and neither run changes a byte
// or a modification time.
TEST(Commands, CheckReadsAReadOnlyCopyAsTheOriginalAndChangesNothing) {
    PtyTerminal dir;
    WriteDataSet(dir);
    dir.WriteFile("PEOPLE/OLD.PRS", build::PersonDataFile());  // a finding, so the report is not trivial
    const std::string before = Listing(dir.Dir());
    PlainRun writable = RunWithoutTerminal(NU_BINARY, {"check"}, dir.Dir());
    EXPECT_EQ(writable.status.code, 1) << writable.out;
    EXPECT_EQ(Listing(dir.Dir()), before);

    // The marker on standard error says the copy was mounted; without it (no unshare, no mount, no
    // namespaces allowed here) there is nothing to test.
    const std::string script =
        "unshare -rm sh -c 'mount --bind -o ro \"$1\" \"$1\" && cd \"$1\" || exit 99; echo mounted-ro >&2; "
        "touch .probe 2>/dev/null && exit 98; exec \"$2\" check' sh \"$PWD\" " NU_BINARY;
    PlainRun readOnly = RunWithoutTerminal("/bin/sh", {"-c", script}, dir.Dir());
    if (!readOnly.err.starts_with("mounted-ro\n"))
        GTEST_SKIP() << "no read-only bind mount here: " << readOnly.err;
    ASSERT_NE(readOnly.status.code, 98) << "the copy could be written";
    EXPECT_EQ(readOnly.status.code, writable.status.code) << readOnly.err;
    EXPECT_EQ(readOnly.err, "mounted-ro\n");
    EXPECT_EQ(readOnly.out, writable.out);
    EXPECT_EQ(Listing(dir.Dir()), before);
}

// init on a folder that cannot be written: the failure is reported, not taken for success, and no
// file is left behind.
TEST(Commands, InitOnAReadOnlyFolderSaysItCouldNotWrite) {
    PtyTerminal dir;
    const std::string script =
        "unshare -rm sh -c 'mount --bind -o ro \"$1\" \"$1\" && cd \"$1\" || exit 99; echo mounted-ro >&2; "
        "exec \"$2\" init' sh \"$PWD\" " NU_BINARY;
    PlainRun run = RunWithoutTerminal("/bin/sh", {"-c", script}, dir.Dir());
    if (!run.err.starts_with("mounted-ro\n")) GTEST_SKIP() << "no read-only bind mount here: " << run.err;
    EXPECT_EQ(run.status.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("mounted-ro\nnutrona-util init: could not write NU2-FIG.CNF: "))
        << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir.Dir()));
}

}  // namespace
}  // namespace nu::e2e
