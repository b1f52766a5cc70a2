// import days puts back what export days writes: the date decides the day, each value obeys the day
// items form, an empty cell leaves the stored value, and any bad row refuses the whole import.
#include <gtest/gtest.h>

#include <filesystem>

#include "builders.h"
#include "command_run.h"
#include "healthy_files.h"
#include "people_set.h"
#include "program_run.h"

namespace nu::test {
namespace {

void WriteSet(Fixture& f, int people) {
    for (const auto& [path, bytes] : build::PeopleSetFiles(people)) f.write(path, bytes);
}

// Export, import, export again over every person of the hundred-person set, as CSV and as JSON,
// with and without --zeros, in a leap year and a common one: the same bytes, and every data file
// byte for byte as it was. No copy is kept where nothing changed.
TEST(Import, RoundTripOverTheHundredPersonSetChangesNoByte) {
    Fixture f;
    WriteSet(f, 100);
    const auto before = Snapshot(f.dir.path());
    int trips = 0;
    for (int k = 1; k <= 100; ++k) {
        const std::string person = build::Numbered("P", k);
        for (const std::vector<std::string>& how :
             std::vector<std::vector<std::string>>{{"--year", "2024"},
                                                   {"--year", "2023", "--json"},
                                                   {"--year", "2024", "--zeros"},
                                                   {"--year", "2024", "--json", "--zeros"}}) {
            std::vector<std::string> exportArgs = {"export", "days", k % 2 ? person : std::to_string(k + 1)};
            exportArgs.insert(exportArgs.end(), how.begin(), how.end());
            CommandRun first = RunIn(f, exportArgs);
            ASSERT_EQ(first.status, 0) << first.err;
            f.write("table", first.out);
            CommandRun in = RunIn(f, {"import", "days", person, f.host("table").string()});
            ASSERT_EQ(in.status, 0) << person << " " << in.err;
            EXPECT_EQ(in.out,
                      "nothing to change in A:\\PEOPLE\\" + person + ".PRS: every value is as stored\n");
            EXPECT_EQ(RunIn(f, exportArgs).out, first.out) << person;
            ++trips;
        }
    }
    std::filesystem::remove(f.host("table"));
    EXPECT_EQ(Snapshot(f.dir.path()), before);
    EXPECT_FALSE(f.exists("NUTRONA-BACKUP"));
    ::testing::Test::RecordProperty("round_trips", trips);
}

// A changed table goes in, and exported again it reads as the table that went in.
TEST(Import, ChangesGoInAsTheFormWouldStoreThemAndExportBackTheSame) {
    Fixture f;
    WriteHealthyFiles(f);
    const std::string before = f.read(AnnData);
    std::string table = RunIn(f, {"export", "days", "ANN", "--year", "1991"}).out;
    auto replaceRow = [&](const std::string& from, const std::string& to) {
        const size_t at = table.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        table.replace(at, from.size(), to);
    };
    // Day 74: calories eaten, protein rounded half to even; day 2 (never entered): calories used,
    // the other fields left empty; day 1: weight blank (unchanged), fat 13.5 rounds to 14.
    replaceRow("1991-03-15,74,9,2100,161,1900,55,", "1991-03-15,74,9,2100,161,2000,12.5,");
    replaceRow("1991-01-02,2,0,,", "1991-01-02,2,0,2400,");
    replaceRow("1991-01-01,1,3,1500,140,1700,40,30,", "1991-01-01,1,3,1500,,1700,40,13.5,");
    f.write("table.csv", table);
    CommandRun r = RunIn(f, {"import", "days", "ANN", f.host("table.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("; the old file")),
              "1991-01-01 (day 1): fat_g 30 -> 14\n"
              "1991-01-02 (day 2): calories_used 0 -> 2400\n"
              "1991-03-15 (day 74): calories_eaten 1900 -> 2000, protein_g 55 -> 12\n"
              "4 values of 3 days changed in PEOPLE\\ANN.PRS");
    // Only those fields of those records changed.
    const std::string after = f.read(AnnData);
    ASSERT_EQ(after.size(), before.size());
    std::vector<size_t> changedBytes;
    for (size_t i = 0; i < after.size(); ++i)
        if (after[i] != before[i]) changedBytes.push_back(i);
    for (size_t i : changedBytes) {
        const size_t record = i / 60 + 1, field = i % 60 / 2 + 1;
        EXPECT_TRUE((record == 1 && field == 6) || (record == 2 && field == 2) ||
                    (record == 74 && (field == 4 || field == 5)))
            << "record " << record << " field " << field;
    }
    // The old file is kept, named for the command that kept it.
    CommandRun kept = RunIn(f, {"backups"});
    EXPECT_NE(kept.out.find("ANN.PRS.1991-03-15T"), std::string::npos) << kept.out;
    EXPECT_NE(kept.out.find("import"), std::string::npos) << kept.out;
    // Exported again, the edited rows read as the form stored them.
    const std::vector<std::string> rows = CsvRows(RunIn(f, {"export", "days", "ANN", "--year", "1991"}).out);
    EXPECT_EQ(rows[2], "1991-01-02,2,0,2400,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,ANN");
    EXPECT_TRUE(rows[74].starts_with("1991-03-15,74,9,2100,161,2000,12,-5,")) << rows[74];
}

// A day without records (items 2 to 24 all 0) is exported with empty items and its other fields as
// they are; imported back, as CSV or JSON, it changes nothing, and a value typed into one of its
// items makes it a day with records again.
TEST(Import, AZeroedDayGoesBackAsItWasAndTakesANewValue) {
    Fixture f;
    WriteHealthyFiles(f);
    std::vector<build::Day> days(2);
    days[0] = build::Day{3, 1500, 140, 1700};
    days[1][0] = 9;
    days[1][24] = 77;
    f.write(AnnData, build::PersonDataFile(days));
    for (const char* how : {"--zeros", "--json"}) {
        SCOPED_TRACE(how);
        f.write("t", RunIn(f, {"export", "days", "ANN", how}).out);
        CommandRun r = RunIn(f, {"import", "days", "ANN", f.host("t").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "nothing to change in PEOPLE\\ANN.PRS: every value is as stored\n");
    }
    f.write("t", RunIn(f, {"export", "days", "ANN"}).out);
    std::string table = f.read("t");
    const std::string from = "1991-01-02,2,9,,";
    ASSERT_NE(table.find(from), std::string::npos);
    table.replace(table.find(from), from.size(), "1991-01-02,2,9,1200,");
    f.write("t", table);
    CommandRun r = RunIn(f, {"import", "days", "ANN", f.host("t").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("1991-01-02 (day 2): calories_used 0 -> 1200\n1 value of 1 day changed"))
        << r.out;
    EXPECT_NE(RunIn(f, {"report", "ANN"}).out.find("2 of 365 days with records"), std::string::npos);
}

TEST(Import, DryRunSaysTheSameAndWritesNothing) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write("t.csv", "date,calories_eaten\r\n1991-03-15,2000\r\n");
    const auto before = Snapshot(f.dir.path());
    CommandRun r = RunIn(f, {"import", "days", "2", f.host("t.csv").string(), "--dry-run", "--unnamed"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "1991-03-15 (day 74): calories_eaten 1900 -> 2000\n"
              "1 value of 1 day would change in PEOPLE\\ANN.PRS (--dry-run: nothing was written)\n");
    EXPECT_EQ(Snapshot(f.dir.path()), before);
}

// Any bad row refuses the whole import, naming the row as a spreadsheet numbers it (the header is
// row 1, a blank line is a row) and the column; a cell or a name is quoted at most 40 characters
// long. Nothing is written and no copy is kept.
TEST(Import, ABadRowRefusesEverything) {
    struct Case {
        std::string name, table, err;
    };
    const std::string head =
        "date,day,calories_eaten,reserved_for_program_change_will_not_take_affect,field_25,data_file\r\n";
    const std::string good = "1991-01-01,1,1800,,,ANN\r\n";
    const std::string json = "[{\"date\": \"1991-01-01\", \"data_file\": \"ANN\"}, ";
    const std::string x1000(1000, 'x');
    const std::vector<Case> cases = {
        {"not a number", head + good + "1991-01-02,2,12a,,,ANN\r\n",
         ": row 3, column calories_eaten: \"12a\" is not a number"},
        {"out of range", head + good + "1991-01-02,2,40000,,,ANN\r\n",
         ": row 3, column calories_eaten: \"40000\" is outside -32768 to 32767"},
        {"another year", head + good + "1992-01-02,2,5,,,ANN\r\n",
         ": row 3, column date: \"1992-01-02\" is not a date of 1991 as YYYY-MM-DD (a data file holds one "
         "year)"},
        {"no such date", head + good + "1991-02-29,60,5,,,ANN\r\n",
         ": row 3, column date: \"1991-02-29\" is not a date of 1991 as YYYY-MM-DD (a data file holds one "
         "year)"},
        {"a date twice", head + good + "1991-01-01,1,5,,,ANN\r\n",
         ": row 3, column date: 1991-01-01 is the day of row 2 too"},
        {"no date in a row", head + good + ",2,5,,,ANN\r\n",
         ": row 3, column date: no date, and the date decides the day"},
        {"day and date disagree", head + good + "1991-01-02,3,5,,,ANN\r\n",
         ": row 3, column day: \"3\" is not day 2, the day of 1991-01-02"},
        {"the reserved item changed", head + good + "1991-01-02,2,5,7,,ANN\r\n",
         ": row 3, column reserved_for_program_change_will_not_take_affect: the day items form cannot change "
         "this field (it holds 0); leave the cell empty or as exported"},
        {"another program's field changed", head + good + "1991-03-15,74,5,,70,ANN\r\n",
         ": row 3, column field_25: the day items form cannot change this field (it holds 77); leave the "
         "cell "
         "empty or as exported"},
        {"a blank line is a row", head + good + "\r\n\r\n1991-01-02,2,12a,,,ANN\r\n",
         ": row 5, column calories_eaten: \"12a\" is not a number"},
        {"a cell over two lines is one row", head + "1991-01-01,1,\"18\n00\",,,ANN\r\n" + good,
         ": row 2, column calories_eaten: \"18\\x0A00\" is not a number"},
        {"a lone CR is text in its cell", head + "1991-01-01,1,18\r00,,,ANN\r\n",
         ": row 2, column calories_eaten: \"18\\x0D00\" is not a number"},
        {"lines that end in CR alone", "date,calories_eaten,data_file\r1991-01-01,5,ANN\r",
         ": row 1: column \"data_file\\x0D1991-01-01\" is not one export days writes (its lines end in CR "
         "alone: save the table with CRLF or LF line ends)"},
        {"a lone CR at the end", head + "1991-01-01,1,18,,,ANN\r",
         ": row 2, column data_file: \"ANN\\x0D\" is another data file than \"ANN\", the one this import "
         "changes"},
        {"a long cell, cut", head + "1991-01-01,1," + x1000 + ",,,ANN\r\n",
         ": row 2, column calories_eaten: \"" + std::string(37, 'x') + "...\" is not a number"},
        {"a long date, cut", head + x1000 + ",1,5,,,ANN\r\n",
         ": row 2, column date: \"" + std::string(37, 'x') +
             "...\" is not a date of 1901 to 2099 as YYYY-MM-DD"},
        {"the first row's year past 2099", "date,data_file\r\n2100-03-01,ANN\r\n",
         ": row 2, column date: \"2100-03-01\" is not a date of 1901 to 2099 as YYYY-MM-DD"},
        {"the first row's year before 1901", "date,data_file\r\n1900-12-31,ANN\r\n",
         ": row 2, column date: \"1900-12-31\" is not a date of 1901 to 2099 as YYYY-MM-DD"},
        {"another person's data file", head + good + "1991-01-02,2,5,,,BO\r\n",
         ": row 3, column data_file: \"BO\" is another data file than \"ANN\", the one this import changes"},
        {"a row naming no data file", head + good + "1991-01-02,2,5,,,\r\n",
         ": row 3, column data_file: the row names no data file, so it may be another person's; export days "
         "names it on every row (--unnamed takes such rows as this person's)"},
        {"a table naming no data file", "date,calories_eaten\r\n1991-01-01,5\r\n",
         ": row 2, column data_file: the row names no data file, so it may be another person's; export days "
         "names it on every row (--unnamed takes such rows as this person's)"},
        {"an unknown column", "date,calories\r\n1991-01-01,5\r\n",
         ": row 1: column \"calories\" is not one export days writes"},
        {"an unknown column, long", "date," + x1000 + "\r\n1991-01-01,5\r\n",
         ": row 1: column \"" + std::string(37, 'x') + "...\" is not one export days writes"},
        {"a column twice", "date,day,date\r\n1991-01-01,1,1991-01-01\r\n",
         ": row 1: column \"date\" is there twice"},
        {"no date", "day,calories_eaten\r\n1,5\r\n", ": row 1: no date column, and the date decides the day"},
        {"a quote never closed", head + "\"1991-01-01,1,5,,\r\n", ": row 2: a quoted field is never closed"},
        {"text after a quote", head + good + "\"1991-01-02\"x,2,5,,,ANN\r\n",
         ": row 3: text after a quoted field"},
        {"a short row", head + "1991-01-01,1\r\n", ": row 2 holds 2 fields; the header (row 1) names 6"},
        {"a long row", head + good + "1991-01-02,2,5,,,ANN,7\r\n",
         ": row 3 holds more than the 6 fields the header (row 1) names"},
        {"broken JSON", json + "{\"date\": \"1991-01-02\", \"calories_eaten\": }]",
         ": row 3: a number, a string or null was expected at byte 87"},
        {"JSON not a number",
         json + "{\"date\": \"1991-01-02\", \"calories_eaten\": \"lots\", \"data_file\": \"ANN\"}]",
         ": row 3, column calories_eaten: \"lots\" is not a number"},
        {"JSON, an unknown key", json + "{\"date\": \"1991-01-02\", \"calories\": 5}]",
         ": row 3: key \"calories\" is not a column export days writes"},
        {"JSON, a key twice", json + "{\"date\": \"1991-01-02\", \"date\": \"1991-01-03\"}]",
         ": row 3, column date: the key is there twice in one object"},
        {"JSON, no date", json + "{\"data_file\": \"ANN\"}]",
         ": row 3, column date: no date, and the date decides the day"},
        {"JSON, not an array of objects", "[1]", ": row 2: { was expected at byte 2"},
        {"JSON, text after it", "[]x", ": text after the array at byte 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        f.write("t", c.table);
        const auto before = Snapshot(f.dir.path());
        CommandRun r = RunIn(f, {"import", "days", "ANN", f.host("t").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "nutrona-util import: <dir>/t" + c.err + "; nothing was changed\n");
        EXPECT_EQ(Snapshot(f.dir.path()), before);
    }
}

// What a table may hold besides what export days writes: each value is read as the day items form
// reads what is typed into it (blanks anywhere, a sign, a fraction rounded half to even); a byte
// order mark before CSV or JSON; the data file named in any case; rows that name no data file when
// --unnamed says they are this person's.
TEST(Import, ValuesAsTheFormReadsThemAndWhatASpreadsheetAdds) {
    struct Case {
        std::string name, table;
        std::vector<std::string> extra;
        std::string change;  // the line import prints for the change
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::vector<Case> cases = {
        {"a blank between digits",
         "date,calories_eaten,data_file\r\n1991-03-15,1 2,ANN\r\n",
         {},
         "calories_eaten 1900 -> 12"},
        {"blanks, a sign and a fraction",
         "date,fat_g,data_file\r\n1991-03-15, - 2 .5 ,ANN\r\n",
         {},
         "fat_g -5 -> -2"},
        {"a plus sign", "date,fat_g,data_file\r\n1991-03-15,+7,ANN\r\n", {}, "fat_g -5 -> 7"},
        {"a point and no fraction", "date,fat_g,data_file\r\n1991-03-15,7.,ANN\r\n", {}, "fat_g -5 -> 7"},
        {"many leading zeros",
         "date,fat_g,data_file\r\n1991-03-15," + std::string(5000, '0') + "8,ANN\r\n",
         {},
         "fat_g -5 -> 8"},
        {"a BOM before CSV", bom + "date,fat_g,data_file\r\n1991-03-15,3,ANN\r\n", {}, "fat_g -5 -> 3"},
        {"a BOM before JSON",
         bom + "[{\"date\": \"1991-03-15\", \"fat_g\": \"1 2\", \"data_file\": \"ANN\"}]",
         {},
         "fat_g -5 -> 12"},
        {"a BOM and blanks before JSON",
         bom + "\r\n [{\"date\": \"1991-03-15\", \"fat_g\": 4, \"data_file\": \"ANN\"}]",
         {},
         "fat_g -5 -> 4"},
        {"the data file in lower case, blanks around",
         "date,fat_g,data_file\r\n1991-03-15,3, ann \r\n",
         {},
         "fat_g -5 -> 3"},
        {"no data file, --unnamed", "date,fat_g\r\n1991-03-15,3\r\n", {"--unnamed"}, "fat_g -5 -> 3"},
        {"an empty data file cell, --unnamed",
         "date,fat_g,data_file\r\n1991-03-15,3,\r\n",
         {"--unnamed"},
         "fat_g -5 -> 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        f.write("t", c.table);
        std::vector<std::string> args = {"import", "days", "ANN", f.host("t").string(), "--dry-run"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CommandRun r = RunIn(f, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(
            r.out,
            "1991-03-15 (day 74): " + c.change +
                "\n1 value of 1 day would change in PEOPLE\\ANN.PRS (--dry-run: nothing was written)\n");
    }
}

// A data file name that begins as a formula would is written to CSV with export's leading ' (a
// spreadsheet keeps it as text): import takes the name back as the person's own, and still tells
// it from another's.
TEST(Import, ADataFileNameExportGuardsAsAFormulaComesBackAsItsOwn) {
    for (const std::string stem : {"-ANN", "+ANN", "=ANN", "@ANN"}) {
        SCOPED_TRACE(stem);
        Fixture f;
        WriteHealthyFiles(f);
        f.write(Directory, build::PersonnelFile({{"ANN", "SMITH", "ROSE", stem}, {"BO", "BROWN", "", "BO"}}));
        f.write("PEOPLE/" + stem + ".PRS", AnnDays());
        const std::string csv = RunIn(f, {"export", "days", "2", "--year", "1991"}).out;
        ASSERT_NE(csv.find(",'" + stem + "\r\n"), std::string::npos) << csv.substr(0, 400);
        f.write("t.csv", csv);
        CommandRun same = RunIn(f, {"import", "days", "2", f.host("t.csv").string()});
        EXPECT_EQ(same.status, 0) << same.err;
        EXPECT_EQ(same.out, "nothing to change in PEOPLE\\" + stem + ".PRS: every value is as stored\n");
        // The quote is export's only before a formula's first character.
        f.write("u.csv", "date,fat_g,data_file\r\n1991-03-15,3,'" + stem.substr(1) + "\r\n");
        CommandRun other = RunIn(f, {"import", "days", "2", f.host("u.csv").string()});
        EXPECT_EQ(other.status, 1);
        EXPECT_NE(other.err.find("is another data file than"), std::string::npos) << other.err;
    }
}

// --unnamed takes rows that name no data file; a row that names another is refused with it too.
TEST(Import, UnnamedStillRefusesAnotherPersonsRows) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write("t", "date,fat_g,data_file\r\n1991-03-15,3,\r\n1991-03-16,3,BO\r\n");
    CommandRun r = RunIn(f, {"import", "days", "ANN", f.host("t").string(), "--unnamed"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "nutrona-util import: <dir>/t: row 3, column data_file: \"BO\" is another data file than "
              "\"ANN\", the "
              "one this import changes; nothing was changed\n");
    // Another person's whole export, into ANN, with and without --unnamed.
    f.write("bo", RunIn(f, {"export", "days", "BO"}).out);
    for (bool unnamed : {false, true}) {
        std::vector<std::string> args = {"import", "days", "ANN", f.host("bo").string()};
        if (unnamed) args.push_back("--unnamed");
        CommandRun other = RunIn(f, args);
        EXPECT_EQ(other.status, 1);
        EXPECT_NE(other.err.find("row 2, column data_file: \"BO\" is another data file than \"ANN\""),
                  std::string::npos)
            << other.err;
    }
}

TEST(Import, UsageAndMissingFiles) {
    Fixture f;
    WriteHealthyFiles(f);
    EXPECT_EQ(RunIn(f, {"import"}).status, 2);
    EXPECT_EQ(RunIn(f, {"import", "people", "x"}).status, 2);
    EXPECT_EQ(RunIn(f, {"import", "days", "ANN"}).status, 2);
    EXPECT_EQ(RunIn(f, {"import", "days", "../ANN", "t"}).status, 2);
    // Arguments are quoted at most 40 characters long too.
    const std::string x99(99, 'x');
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"import", "days", "ANN", "t", "--year", x99},
                                               {"import", "days", "/" + x99, "t"},
                                               {"import", "days", "ANN", "t", "--" + x99},
                                               {"import", x99}}) {
        CommandRun r = RunIn(f, args);
        EXPECT_EQ(r.status, 2);
        const std::string first = r.err.substr(0, r.err.find('\n'));
        EXPECT_NE(first.find("...\""), std::string::npos) << first;
        EXPECT_EQ(first.find(std::string(38, 'x')), std::string::npos) << first;
    }
    CommandRun none = RunIn(f, {"import", "days", "ANN", f.host("nothing").string()});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(
        none.err,
        "nutrona-util import: cannot read <dir>/nothing: No such file or directory; nothing was changed\n");
    f.mkdir("folder");
    EXPECT_EQ(RunIn(f, {"import", "days", "ANN", f.host("folder").string()}).err,
              "nutrona-util import: cannot read <dir>/folder: not a regular file; nothing was changed\n");
    f.write("t.csv", "date,calories_eaten\r\n1991-01-01,5\r\n");
    CommandRun unknown = RunIn(f, {"import", "days", "NOBODY", f.host("t.csv").string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.err.find("export people lists"), std::string::npos) << unknown.err;
}

}  // namespace
}  // namespace nu::test
