// The bash completion file, sourced by bash itself with the built program first on PATH: commands,
// options, and the people of the data set in the current folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "program.h"

namespace nu::e2e {
namespace {

// What bash offers for the words typed so far (the last is the one being completed).
std::string Offered(const PtyTerminal& dir, const std::vector<std::string>& words) {
    std::string array;
    for (const std::string& w : words) array += " '" + w + "'";
    const std::string script =
        "PATH=\"$1:$PATH\"; source \"$2\"; COMP_WORDS=(" + array +
        "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _nutrona_util; echo \"${COMPREPLY[*]}\"";
    const std::string bin = std::filesystem::path(NU_BINARY).parent_path().string();
    PlainRun r = RunWithoutTerminal(
        "/bin/bash",
        {"--norc", "-c", script, "bash", bin, NU_SOURCE_DIR "/packaging/nutrona-util.bash-completion"},
        dir.Dir());
    EXPECT_EQ(r.status.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
}

TEST(Completion, CommandsOptionsAndTheFoldersPeople) {
    PtyTerminal dir;
    build::Config c;
    c.peoplePath = "A:\\PEOPLE\\";
    c.foodPath = "A:\\FOOD\\";
    dir.WriteFile("NU2-FIG.CNF", build::ConfigFile(c));
    // A name with a comma and a quote must not split a person in two.
    dir.WriteFile("PEOPLE/DIETPRS.PRS",
                  build::PersonnelFile({{"ANN", "SMITH, \"JR\"", "", "ANNS"}, {"BO", "BROWN", "", "BOB"}}));
    dir.WriteFile("PEOPLE/ANNS.PRS", build::PersonDataFile());
    dir.WriteFile("NUTRONA-BACKUP/DIETPRS.PRS.2026-12-20T183005", "x");
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    };
    for (const Case& k :
         {Case{{"nutrona-util", ""}, "check export import report backups restore init -h --help --version\n"},
          Case{{"nutrona-util", "im"}, "import\n"},
          Case{{"nutrona-util", "export", ""}, "people food days\n"},
          Case{{"nutrona-util", "export", "days", ""}, "2 ANNS 3 BOB\n"},
          Case{{"nutrona-util", "export", "days", "B"}, "BOB\n"},
          Case{{"nutrona-util", "export", "days", "ANNS", "--"}, "--year --zeros --json --raw\n"},
          Case{{"nutrona-util", "export", "days", "ANNS", "--year", ""}, "\n"},
          Case{{"nutrona-util", "import", "days", ""}, "2 ANNS 3 BOB\n"},
          Case{{"nutrona-util", "import", "days", "ANNS", "NU2"}, "NU2-FIG.CNF\n"},
          Case{{"nutrona-util", "import", "days", "ANNS", "t.csv", "--d"}, "--dry-run\n"},
          Case{{"nutrona-util", "import", "days", "ANNS", "t.csv", "--"}, "--year --dry-run --unnamed\n"},
          Case{{"nutrona-util", "restore", ""}, "DIETPRS.PRS\n"},
          Case{{"nutrona-util", "report", "ANNS", "--"}, "--year --svg --output --all\n"},
          Case{{"nutrona-util", "report", "ANNS", "--output", "NU2"}, "NU2-FIG.CNF\n"},
          Case{{"nutrona-util", "report", "--all", "P"}, "PEOPLE\n"},
          Case{{"nutrona-util", "check", "-"}, "--json\n"}}) {
        std::string typed;
        for (const auto& w : k.words) typed += w + " ";
        SCOPED_TRACE(typed);
        EXPECT_EQ(Offered(dir, k.words), k.offered);
    }
    // Outside a data set there are no people to offer, and nothing is written.
    PtyTerminal empty;
    EXPECT_EQ(Offered(empty, {"nutrona-util", "export", "days", ""}), "\n");
    EXPECT_TRUE(std::filesystem::is_empty(empty.Dir()));
}

}  // namespace
}  // namespace nu::e2e
