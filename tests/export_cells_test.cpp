// What the exports write that a spreadsheet or a script reads: a name that a spreadsheet would run
// as a formula is written as text, numbers stay numbers, and a day nobody entered is empty.
#include <gtest/gtest.h>

#include "builders.h"
#include "command_run.h"
#include "commands/output.h"
#include "healthy_files.h"

namespace nu::test {
namespace {

TEST(ExportCells, TextThatASpreadsheetWouldRunGetsALeadingQuote) {
    struct Case {
        std::string text;
        std::string csv;  // as CsvText writes the cell
    };
    for (const Case& c : {Case{"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
                          Case{"+SUM(1,2)", "\"'+SUM(1,2)\""}, Case{"-2+3", "'-2+3"}, Case{"@cmd", "'@cmd"},
                          Case{"\tTAB", "'\tTAB"}, Case{"\rCR", "\"'\rCR\""}, Case{"A=B", "A=B"},
                          Case{" =x", " =x"}, Case{"", ""}, Case{"'quoted", "'quoted"}}) {
        SCOPED_TRACE(c.text);
        ExportTable t{{"name"}, {{{c.text, false}}}};
        EXPECT_EQ(CsvText(t), "name\r\n" + c.csv + "\r\n");
        // --raw: exactly as the file holds it.
        EXPECT_EQ(CsvText(t, true), "name\r\n" + CsvField(c.text) + "\r\n");
        // JSON is read as data, never run: no quote there.
        EXPECT_EQ(JsonText(t), "[\n  {\"name\": " + JsonString(c.text) + "}\n]\n");
    }
    // Numbers are never touched, negative ones included.
    ExportTable numbers{{"n"}, {{{"-5", true}}}};
    EXPECT_EQ(CsvText(numbers), "n\r\n-5\r\n");
}

TEST(ExportCells, HostileNamesInPeopleAndFoodExports) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write(Directory,
            build::PersonnelFile({{"=HYPERLINK(1)", "+SUM(1,2)", "", "ANN"}, {"@cmd", "-1", "", "BO"}}));
    f.write(Catty, build::FoodFile({{"FRUIT", "=1+1"}, {"VEG", "VEGETABLES"}}));
    CommandRun people = RunIn(f, {"export", "people"});
    EXPECT_EQ(people.status, 0) << people.err;
    EXPECT_EQ(people.out,
              "number,last_name,first_name,data_file\r\n"
              "2,\"'+SUM(1,2)\",'=HYPERLINK(1),ANN\r\n"
              "3,'-1,'@cmd,BO\r\n");
    EXPECT_EQ(RunIn(f, {"export", "people", "--raw"}).out,
              "number,last_name,first_name,data_file\r\n"
              "2,\"+SUM(1,2)\",=HYPERLINK(1),ANN\r\n"
              "3,-1,@cmd,BO\r\n");
    EXPECT_EQ(RunIn(f, {"export", "food"}).out, "number,file,name\r\n2,FRUIT,'=1+1\r\n3,VEG,VEGETABLES\r\n");
    EXPECT_EQ(RunIn(f, {"export", "food", "--json"}).out,
              "[\n  {\"number\": 2, \"file\": \"FRUIT\", \"name\": \"=1+1\"},\n"
              "  {\"number\": 3, \"file\": \"VEG\", \"name\": \"VEGETABLES\"}\n]\n");
}

TEST(ExportCells, NegativeDayValuesStayNumbers) {
    Fixture f;
    WriteHealthyFiles(f);
    const std::vector<std::string> rows = CsvRows(RunIn(f, {"export", "days", "ANN", "--year", "1991"}).out);
    ASSERT_GT(rows.size(), 74u);
    EXPECT_EQ(
        rows[74],
        "1991-03-15,74,9,2100,161,1900,55,-5,12,0,0,0,250,800,0,0,0,0,0,0,0,0,0,0,0,0,77,78,79,0,0,0,ANN");
}

}  // namespace
}  // namespace nu::test
