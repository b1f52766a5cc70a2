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

// A message quotes a cell or a name at most 40 characters long, counting a character of UTF-8 as one
// and an escaped byte as the four it shows, and never cuts an escape.
TEST(QuotedHostText, AtMostFortyCharactersBetweenTheQuotes) {
    struct Case {
        std::string text, quoted;
    };
    const std::string e40(40, 'e'), e41(41, 'e'), e37(37, 'e');
    for (const Case& c :
         {Case{"", "\"\""}, Case{"abc", "\"abc\""}, Case{e40, "\"" + e40 + "\""},
          Case{e41, "\"" + e37 + "...\""},
          Case{std::string(5000000, 'x'), "\"" + std::string(37, 'x') + "...\""},
          Case{std::string(36, 'e') + "\n", "\"" + std::string(36, 'e') + "\\x0A\""},
          Case{std::string(36, 'e') + "\n\n", "\"" + std::string(36, 'e') + "...\""},
          Case{std::string(34, 'e') + "\n" + "ee", "\"" + std::string(34, 'e') + "\\x0Aee\""},
          Case{std::string(34, 'e') + "\n" + "eee", "\"" + std::string(34, 'e') + "...\""},
          Case{"\xC3\xA9" + std::string(39, 'e'), "\"\xC3\xA9" + std::string(39, 'e') + "\""},
          Case{std::string(45, '\x01'),
               "\"" + std::string("\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01\\x01") + "...\""}}) {
        SCOPED_TRACE(c.text.substr(0, 50));
        EXPECT_EQ(QuotedHostText(c.text), c.quoted);
    }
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
