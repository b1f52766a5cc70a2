// The commands that need no screen: check finds in the files what the screens would meet, export
// writes the directories and a year of days byte for byte, init adds a configuration only where
// there is none. None of them writes a file it was not asked to.
#include "commands/commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <sstream>

#include "builders.h"
#include "command_run.h"
#include "commands/data_set.h"
#include "commands/output.h"
#include "files/config.h"
#include "files/format.h"
#include "files/person_data.h"
#include "fixture.h"
#include "healthy_files.h"
#include "platform/cp437.h"
#include "program_run.h"
#include "store/config.h"
#include "store/person_data.h"
#include "store/trap.h"

namespace nu::test {
namespace {

// The finding lines of check's report, without their "wrong: ".
std::vector<std::string> Wrong(const CommandRun& r) {
    // The order of the report is kept, so callers can compare the result with an expected list and
    // catch a finding that moved as well as one that is missing.
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    // The 7 characters cut off are the length of "wrong: ", so "wrong: X: not found" gives "X: not
    // found". The where, file and summary lines do not start that way and fall out.
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("wrong: ")) lines.push_back(line.substr(7));
    return lines;
}

// Every file and folder with its bytes and modification time, to show a command changed nothing.
std::map<std::string, std::string> TreeWithTimes(const std::filesystem::path& root) {
    // The snapshot is keyed by path relative to the root, which is why root / path below leads
    // back to the entry on disk.
    std::map<std::string, std::string> t = Snapshot(root);
    // The entries are taken by reference: the time and mode are appended to the bytes inside the
    // map that is returned.
    for (auto& [path, bytes] : t) {
        // The struct starts zeroed, so an entry that cannot be examined gets zeros and not
        // leftover memory. lstat describes a link itself, not its target, so a dangling link can
        // be compared too.
        struct stat st {};
        ::lstat((root / path).c_str(), &st);
        // The nanoseconds matter: a command that rewrote a file with the same bytes within the
        // same second would pass a comparison of whole seconds. The mode makes a changed
        // permission show as well.
        bytes += "|" + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + "|" +
                 std::to_string(st.st_mode);
    }
    return t;
}

// The whole report is compared, so the order of its lines is fixed too: first where each path led,
// then the files, then the summary. The seven file lines are the 7 of the last line, and a
// category file's line says only that it was found.
TEST(Check, SoundFilesReportWhereItLookedAndEveryFileFound) {
    Fixture f;
    WriteHealthyFiles(f);
    CommandRun r = RunIn(f, {"check"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(
        r.out,
        "where: configuration (the current directory) is <dir> (exists)\n"
        "where: food path FOOD\\ is <dir>/FOOD (exists)\n"
        "where: people path PEOPLE\\ is <dir>/PEOPLE (exists)\n"
        "file: NU2-FIG.CNF: found, version \"VERSION 2.3A\" (compatible), 7 records\n"
        "file: PEOPLE\\DIETPRS.PRS: found, version \"VERSION 2.3A\" (compatible), count 3 (the header and 2 "
        "people), 3 records\n"
        "file: PEOPLE\\ANN.PRS: found, version \"VERSION 2.3A\" (compatible), 372 records\n"
        "file: PEOPLE\\BO.PRS: found, version \"VERSION 2.3A\" (compatible), 372 records\n"
        "file: FOOD\\CATTY.DAT: found, version \"VERSION 2.3A\" (compatible), count 3 (the header and 2 "
        "categories), 3 records\n"
        "file: FOOD\\FRUIT.DAT: found\n"
        "file: FOOD\\VEG.DAT: found\n"
        "nothing wrong in 7 files\n");
}

// The file lines say what a directory's count holds (the header counts too), and a file that is
// there but cannot be read is never "not found".
TEST(Check, FileLinesSayWhatTheCountHoldsAndThatAFileThereWasNotRead) {
    // Makes a file of a given size without writing that much data: the file is created empty and
    // then extended by truncate, which reads back as zeros. The lambda returns nothing because
    // ASSERT_EQ needs a void function.
    auto sparse = [](Fixture& f, const std::string& path, off_t size) {
        f.write(path, "");
        ASSERT_EQ(::truncate(f.host(path).c_str(), size), 0);
    };
    struct Case {
        std::string name;
        std::function<void(Fixture&)> apply;
        std::string line;  // a file line that must be in the report
    };
    // The two oversized cases capture sparse by reference, which holds because the list is used
    // only inside this test. The sizes are (1 << 20) + 1 = 1048577 bytes, one more than a data
    // file may have, and 256 << 20 = 268435456 bytes for the directory.
    const std::vector<Case> cases = {
        {"one person", [](Fixture& f) { f.write(Directory, build::PersonnelFile({People[0]})); },
         "file: PEOPLE\\DIETPRS.PRS: found, version \"VERSION 2.3A\" (compatible), count 2 (the header and 1 "
         "person), 2 records"},
        {"nobody", [](Fixture& f) { f.write(Directory, build::PersonnelFile({})); },
         "file: PEOPLE\\DIETPRS.PRS: found, version \"VERSION 2.3A\" (compatible), count 1 (the header "
         "alone), "
         "1 record"},
        {"one category", [](Fixture& f) { f.write(Catty, build::FoodFile({Categories[0]})); },
         "file: FOOD\\CATTY.DAT: found, version \"VERSION 2.3A\" (compatible), count 2 (the header and 1 "
         "category), 2 records"},
        {"a data file too large", [&](Fixture& f) { sparse(f, AnnData, (1 << 20) + 1); },
         "file: PEOPLE\\ANN.PRS: found, not read"},
        {"a directory too large", [&](Fixture& f) { sparse(f, Directory, 256 << 20); },
         "file: PEOPLE\\DIETPRS.PRS: found, not read"},
        {"a category file that is a FIFO",
         [](Fixture& f) {
             // The healthy file has to go first, because mkfifo fails where the name already
             // exists.
             std::filesystem::remove(f.host("FOOD/VEG.DAT"));
             // Opening a FIFO for reading normally waits for a writer. This test has none, so a
             // check that simply opened the file would hang here instead of reporting "found, not
             // read".
             ASSERT_EQ(::mkfifo(f.host("FOOD/VEG.DAT").c_str(), 0644), 0);
         },
         "file: FOOD\\VEG.DAT: found, not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        c.apply(f);
        CommandRun r = RunIn(f, {"check"});
        // The line ends on both sides make this a match of one complete line, so "found, not read"
        // followed by more text would fail. The line before it always exists, since the report
        // starts with the where lines.
        EXPECT_NE(r.out.find("\n" + c.line + "\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(": not found"), std::string::npos) << r.out;
        // The exact finding is compared for this case alone. The others look only at the file
        // line, and several of them have findings of their own, such as a data file that the
        // shortened directory no longer names.
        if (c.name == "a data file too large") {
            EXPECT_EQ(Wrong(r),
                      std::vector<std::string>{"PEOPLE\\ANN.PRS: cannot be read: is 1048577 bytes long, "
                                               "more than the 1048576 this program reads"});
        }
        if (c.line.ends_with("not read")) {
            // Takes the DOS path out of the expected line: 6 is the length of "file: ". In "file:
            // FOOD\VEG.DAT: found, not read" the text ": found" starts at 18, so 18 - 6 = 12
            // characters remain, "FOOD\VEG.DAT".
            const std::string file = c.line.substr(6, c.line.find(": found") - 6);
            const std::string json = RunIn(f, {"check", "--json"}).out;
            // JsonString supplies the quotes and the doubled backslashes. The JSON keeps "found"
            // and "read" apart, so a file that is there but was not read differs from a missing
            // one.
            EXPECT_NE(json.find("{\"file\": " + JsonString(file) + ", \"found\": true, \"read\": false,"),
                      std::string::npos)
                << json;
        }
    }
}

// One way to damage the healthy files and what check must say about it. The damage is a function,
// so that a case can delete, rename or replace an entry as well as write bytes.
struct DamageCase {
    std::string name;
    std::function<void(Fixture&)> apply;
    std::vector<std::string> wrong;  // check's finding lines, in order; empty: the files are sound
};

// Builds the common kind of case, one file overwritten with given bytes. The findings come last,
// and an empty list means that the change must go unremarked.
DamageCase Write(std::string name, const std::string& path, const std::string& bytes,
                 std::vector<std::string> wrong) {
    // The path and bytes are captured by value, because the arguments are mostly temporaries that
    // are gone by the time the test applies the case.
    return {std::move(name), [path, bytes](Fixture& f) { f.write(path, bytes); }, std::move(wrong)};
}

// Starts from the healthy configuration, so a case differs from it only in the field that its
// change sets and a finding can be traced to that field.
build::Config ConfigWith(const std::function<void(build::Config&)>& change) {
    build::Config c = HealthyConfig();
    change(c);
    return c;
}

// Builds a directory whose count may disagree with the people it holds. An empty count means
// "leave the true one", so this helper cannot write a blank count.
std::string PeopleWith(const std::vector<build::Person>& people, const std::string& count = "") {
    std::string bytes = build::PersonnelFile(people);
    // The header is the first 68-byte record. It is replaced whole and the people's records after
    // it stay as they were, so a count of "  5" can stand before only two people.
    if (!count.empty()) bytes = build::PersonnelHeader(count) + bytes.substr(68);
    return bytes;
}

// Each case is applied to its own fresh set of healthy files, so the cases do not build on one
// another. The findings are written in the order check prints them: configuration, personnel
// directory, data files, then food.
std::vector<DamageCase> DamageCases() {
    const std::string cnf = build::ConfigFile(HealthyConfig());
    const std::string dir = "PEOPLE\\DIETPRS.PRS", catty = "FOOD\\CATTY.DAT";
    // Ends both password findings of the configuration, so the wording has to be kept in one place
    // only.
    const std::string notCurrent = ", so the program takes the file as not of the current version";
    std::vector<DamageCase> d;

    // The configuration
    d.push_back(
        {"no configuration",
         [](Fixture& f) { std::filesystem::remove(f.host(Cnf)); },
         {"NU2-FIG.CNF: not found in <dir>: the configuration is looked for only in the folder the program "
          "is started in. To use a copy of the suite's files, start in the folder that holds its "
          "NU2-FIG.CNF; for a new, empty set, run nutrona-util init here. Until then the screens offer "
          "only options 1, 4 and 9"}});
    // A configuration record is 68 bytes, so records 1 to 4 need 4 * 68 = 272. Byte 100 lies
    // inside record 2, which covers bytes 68 to 135.
    d.push_back(
        Write("configuration cut in record 2", Cnf, cnf.substr(0, 100),
              {"NU2-FIG.CNF: holds 100 bytes; records 1 to 4 need 272, so the program takes it as not "
               "of the current version"}));
    // Exactly 272 bytes is the smallest size accepted: records 5 to 7 are gone, and that is no
    // finding.
    d.push_back(Write("configuration cut after record 4", Cnf, cnf.substr(0, 272), {}));
    d.push_back(Write("configuration of version 3", Cnf,
                      build::ConfigFile(ConfigWith([](build::Config& c) { c.version = "VERSION 3.0"; })),
                      {"NU2-FIG.CNF record 2: version \"VERSION 3.0\" is not compatible: its first 10 "
                       "characters must be \"VERSION 2.\""}));
    // The counterpart of the case before: "VERSION 2.0" begins with the 10 characters "VERSION
    // 2.", so a different minor number is still compatible.
    d.push_back(Write("configuration of version 2.0", Cnf,
                      build::ConfigFile(ConfigWith([](build::Config& c) { c.version = "VERSION 2.0"; })),
                      {}));
    {
        std::string bytes = cnf;
        // Offset 50 of a record is where its password starts, so 68 + 50 is the first byte of the
        // master password in record 2, and plain 50 below is the default person's in record 1.
        bytes[68 + 50] = '\x10';
        bytes[50] = '\x01';
        // The master password is reported first although it is in the later record. Both findings
        // appear, so the first one does not end the check of the configuration.
        d.push_back(Write("both passwords below the offset", Cnf, bytes,
                          {"NU2-FIG.CNF record 2: the master password cannot be unscrambled (a stored byte "
                           "lies below the scrambling offset)" +
                               notCurrent,
                           "NU2-FIG.CNF record 1: the default person's password cannot be unscrambled (a "
                           "stored byte lies below the scrambling offset)" +
                               notCurrent}));
    }
    // The settings are otherwise healthy, so this mark alone is a finding and gives exit status 1.
    d.push_back(Write("configuration marked not configured", Cnf,
                      build::ConfigFile(ConfigWith([](build::Config& c) { c.notConfigured = true; })),
                      {"NU2-FIG.CNF record 2: marked NOT CONFIGURED: the screens offer only options 1, 4 and "
                       "9 until option 4 saves the settings"}));
    d.push_back(Write("default data file that leaves the folder", Cnf,
                      build::ConfigFile(ConfigWith([](build::Config& c) { c.dataFile = "..\\..\\X"; })),
                      {"NU2-FIG.CNF record 1: the default person's data file name \"..\\..\\X\" is not a "
                       "plain file name"}));
    d.push_back(Write("people path to a folder that is not there", Cnf,
                      build::ConfigFile(ConfigWith([](build::Config& c) { c.peoplePath = "C:\\GONE\\"; })),
                      {"C:\\GONE\\DIETPRS.PRS: not found: the folder <dir>/GONE does not exist"}));

    // The personnel directory
    d.push_back({"no personnel directory",
                 [](Fixture& f) { std::filesystem::remove(f.host(Directory)); },
                 {dir + ": not found in <dir>/PEOPLE: the screens say \"Unable to open personnel file. "
                        "Aborting\""}});
    // The version is compared with regard to case, unlike file names: "version 2.3a" does not
    // start with "VERSION 2.".
    d.push_back(
        Write("personnel directory in lower case", Directory, build::PersonnelFile(People, "version 2.3a"),
              {dir + " record 1: version \"version 2.3a\" is not compatible: its first 10 characters "
                     "must be \"VERSION 2.\"; the screens refuse the directory: \"Incompatible Version "
                     "of Personnel File\""}));
    // With a count that cannot be used the directory names nobody. The data files still on disk
    // are then not called left over, and the default person is not called unlisted.
    d.push_back(Write("a count that is not a number", Directory, PeopleWith(People, "ABC"),
                      {dir + " record 1: the count \"ABC\" is not a number; the screens list nobody"}));
    d.push_back(Write("a negative count", Directory, PeopleWith(People, "-5"),
                      {dir + " record 1: the count -5 is below 1; the screens list nobody"}));
    // The count includes the header, so 102 means 101 people, one over the limit of 100. The file
    // is also too short for that count, but only the limit is reported.
    d.push_back(Write("a count over 101", Directory, PeopleWith(People, "  102"),
                      {dir + " record 1: the count 102 names 101 people; at most 100 can be used, so the "
                             "screens refuse the directory: \"Personnel file counts 101 people; at most 100 "
                             "can be used\""}));
    // The count 5 stands for the header and 4 people, while the file has the header and 2, which
    // makes 3 records.
    d.push_back(
        Write("a count past the end", Directory, PeopleWith(People, "  5"),
              {dir + " record 1: the count 5 names records up to 5, but the file holds 3 whole "
                     "records; the screens refuse the directory: \"Personnel file is shorter than its "
                     "count\""}));
    d.push_back(
        Write("the last person cut short", Directory, build::PersonnelFile(People).substr(0, 68 * 2 + 50),
              // A directory that cannot be used names nobody, so no data file counts as left over.
              {dir + " record 1: the count 3 names records up to 3, but the file holds 2 whole "
                     "records; the screens refuse the directory: \"Personnel file is shorter than its "
                     "count\""}));
    // Only the line end lost: the person is whole, and the screens and export read it.
    d.push_back(Write("the last line end cut off", Directory,
                      build::PersonnelFile(People).substr(0, 68 * 3 - 2),
                      {dir + " record 3: the file ends inside the line end of BO BROWN; the screens read the "
                             "person whole"}));
    {
        std::string bytes = build::PersonnelFile(People);
        // The line end is the last 2 of a record's 68 bytes. Offset 68 + 66 = 134 is therefore the
        // CR LF of record 2, and the length of the file does not change.
        bytes.replace(68 + 66, 2, "XY");
        d.push_back(Write("a line end overwritten", Directory, bytes,
                          {dir + " record 2: the record of ANN SMITH does not end in CR LF: it may have been "
                                 "overwritten; the screens read its fields as they stand"}));
    }
    // A refused name does not count as naming a file, so ANN.PRS and BO.PRS both become left over.
    // ANN SMITH is still listed by name, so the default person is not reported although the data
    // file name differs. "dietprs" shows that the directory's own name is recognised in either
    // case.
    d.push_back(
        Write("data file names that are not plain or are the directory's", Directory,
              build::PersonnelFile({{"ANN", "SMITH", "", "..\\ANN"}, {"BO", "BROWN", "", "dietprs"}}),
              {dir + " record 2: the data file name \"..\\ANN\" of ANN SMITH is not a plain file name; "
                     "the screens will not open or delete it",
               dir + " record 3: the data file name \"dietprs\" of BO BROWN is the personnel "
                     "directory's own name; the screens will not open or delete it",
               "PEOPLE\\ANN.PRS: no entry of the personnel directory names this data file",
               "PEOPLE\\BO.PRS: no entry of the personnel directory names this data file"}));
    // One blank field has two consequences: the person has no file, and BO.PRS, still on disk,
    // belongs to nobody.
    d.push_back(Write("a person without a data file name", Directory,
                      build::PersonnelFile({{"ANN", "SMITH", "", "ANN"}, {"BO", "BROWN", "", ""}}),
                      {dir + " record 3: BO BROWN has no data file name: options 1 and 2 find no data file",
                       "PEOPLE\\BO.PRS: no entry of the personnel directory names this data file"}));
    {
        std::string bytes = build::PersonnelFile(People);
        // Byte 68 * 2 + 50 = 186 is the first password byte of record 3. The name and data file of
        // BO BROWN stay readable, so there is a single finding.
        bytes[68 * 2 + 50] = '\x05';
        d.push_back(
            Write("a password below the offset", Directory, bytes,
                  {dir + " record 3: the password of BO BROWN cannot be unscrambled (a stored byte lies "
                         "below the scrambling offset); option 8 refuses this person"}));
    }
    // "ANN" and "ann" are one file because names are compared without regard to case. The finding
    // goes to the later record and quotes the name as that record spells it.
    d.push_back(
        Write("two people naming one data file", Directory,
              build::PersonnelFile({{"ANN", "SMITH", "", "ANN"}, {"BO", "BROWN", "", "ann"}}),
              {dir + " record 3: BO BROWN names the same data file ann.PRS as record 2: they share its "
                     "days, and option 2 deletes it only with the last of them",
               "PEOPLE\\BO.PRS: no entry of the personnel directory names this data file"}));
    // The finding gives the name as it stands on disk, in lower case, since no directory entry
    // exists to give another spelling.
    d.push_back({"a data file left over",
                 [](Fixture& f) { f.write("PEOPLE/old.prs", build::PersonDataFile()); },
                 {"PEOPLE\\old.prs: no entry of the personnel directory names this data file"}});

    // Person data files
    d.push_back(
        {"a person's data file missing",
         [](Fixture& f) { std::filesystem::remove(f.host("PEOPLE/BO.PRS")); },
         {"PEOPLE\\BO.PRS: not found in <dir>/PEOPLE; record 3 of PEOPLE\\DIETPRS.PRS (BO BROWN) names "
          "it"}});
    // Data file records are 60 bytes, so 371 * 60 + 59 = 22319 is one byte short of the full 372
    // records. The incomplete last record does not count as one.
    d.push_back(Write("a data file without its version record", "PEOPLE/BO.PRS",
                      build::PersonDataFile().substr(0, 371 * 60 + 59),
                      {"PEOPLE\\BO.PRS: holds 371 whole records; without record 372, the version record, the "
                       "program takes it as incompatible"}));
    // The same finding with a single record, which pins the singular "1 whole record".
    d.push_back(Write("a data file of one whole record", "PEOPLE/BO.PRS",
                      build::PersonDataFile().substr(0, 60),
                      {"PEOPLE\\BO.PRS: holds 1 whole record; without record 372, the version record, the "
                       "program takes it as incompatible"}));
    // All 372 records are whole here, so the version is still read and accepted, and only the
    // extra byte is reported.
    d.push_back(
        Write("a data file with a stray byte", "PEOPLE/BO.PRS", build::PersonDataFile() + "x",
              {"PEOPLE\\BO.PRS: ends in 1 byte past its last whole record, which belong to no record"}));
    // 372 records and 28 more make 400. The added ones are whole, so this is a finding about
    // surplus records and not about stray bytes.
    d.push_back(Write("a data file of 400 records", "PEOPLE/BO.PRS",
                      build::PersonDataFile() + std::string(28 * 60, '\0'),
                      {"PEOPLE\\BO.PRS: holds 400 whole records; a data file has 372, and records 373 to 400 "
                       "are no day of the year"}));
    d.push_back({"a folder in place of a data file",
                 [](Fixture& f) {
                     // The file has to be removed before a folder can take its name.
                     std::filesystem::remove(f.host("PEOPLE/BO.PRS"));
                     f.mkdir("PEOPLE/BO.PRS");
                 },
                 {"PEOPLE\\BO.PRS: is a folder in <dir>/PEOPLE, not a file; record 3 of PEOPLE\\DIETPRS.PRS "
                  "(BO BROWN) names it"}});
    // The version of a data file is at its end, in record 372, and not in a header as in the two
    // directories.
    d.push_back(Write("a data file of version 3", "PEOPLE/BO.PRS", build::PersonDataFile({}, "VERSION 3.0"),
                      {"PEOPLE\\BO.PRS record 372: version \"VERSION 3.0\" is not compatible: its first 10 "
                       "characters must be \"VERSION 2.\"; options 1.2 and 1.3 leave the file alone"}));
    // The extreme values -32768 and 32767 are ordinary stored values, so the expected list is
    // empty.
    d.push_back(Write("days at both ends of the 16-bit range", "PEOPLE/BO.PRS",
                      build::PersonDataFile({build::Day{-32768, 32767, -32768, 1}}), {}));

    // The food directory
    d.push_back({"no food directory",
                 [](Fixture& f) { std::filesystem::remove(f.host(Catty)); },
                 {catty + ": not found in <dir>/FOOD: the screens say \"Unable to open food directory\""}});
    d.push_back(
        Write("food directory of version 3", Catty, build::FoodFile(Categories, "VERSION 3.0"),
              {catty + " record 1: version \"VERSION 3.0\" is not compatible: its first 10 characters "
                       "must be \"VERSION 2.\"; the screens refuse the directory: \"INCOMPATIBLE VERSION OF "
                       "food dir DATA FILE\""}));
    // A food directory record is 36 bytes, so substr(36) drops the true header and keeps the two
    // categories behind a header that claims 9 records.
    d.push_back(Write("a food count past the end", Catty,
                      build::FoodHeader("  9") + build::FoodFile(Categories).substr(36),
                      {catty + " record 1: the count 9 names records up to 9, but the file holds 3 whole "
                               "records; the screens refuse the directory: \"FOOD DIRECTORY IS SHORTER THAN "
                               "ITS COUNT\""}));
    // The same limit as for people: 102 less the header is 101 categories, one too many.
    d.push_back(Write("a food count over 101", Catty,
                      build::FoodHeader("  102") + build::FoodFile(Categories).substr(36),
                      {catty + " record 1: the count 102 names 101 categories; at most 100 can be used, so "
                               "the screens refuse the directory: \"FOOD DIRECTORY HAS MORE THAN 100 "
                               "CATEGORIES\""}));
    d.push_back(Write("a food count that is not a number", Catty,
                      build::FoodHeader("") + build::FoodFile(Categories).substr(36),
                      {catty + " record 1: the count \"\" is not a number; the screens list no category"}));
    // FRUIT.DAT and VEG.DAT are now named by no category, yet no finding says so. Left-over files
    // are reported in the people folder, not in the food folder.
    d.push_back(
        Write("category file names that are not plain or are the directory's", Catty,
              build::FoodFile({{"..\\FRUI", "FRUITS"}, {"catty", "VEGETABLES"}}),
              {catty + " record 2: the file name \"..\\FRUI\" of FRUITS is not a plain file name; option "
                       "3 will not remove it",
               catty + " record 3: the file name \"catty\" of VEGETABLES is the food directory's own "
                       "name; option 3 will not remove it"}));
    // The second category differs from the first only in case, so both mean one file. VEG.DAT, no
    // longer named, again gives no finding.
    d.push_back(Write("two categories naming one file", Catty,
                      build::FoodFile({{"FRUIT", "FRUITS"}, {"fruit", "MORE FRUITS"}}),
                      {catty + " record 3: MORE FRUITS names the same category file fruit.DAT as record 2: "
                               "they share its foods, and option 3 deletes it only with the last of them"}));
    d.push_back(
        {"a category file missing",
         [](Fixture& f) { std::filesystem::remove(f.host("FOOD/VEG.DAT")); },
         {"FOOD\\VEG.DAT: not found in <dir>/FOOD; record 3 of FOOD\\CATTY.DAT (VEGETABLES) names it"}});
    d.push_back(
        {"a folder in place of a category file",
         [](Fixture& f) {
             std::filesystem::remove(f.host("FOOD/VEG.DAT"));
             f.mkdir("FOOD/VEG.DAT");
         },
         {"FOOD\\VEG.DAT: is a folder in <dir>/FOOD, not a file; record 3 of FOOD\\CATTY.DAT (VEGETABLES) "
          "names it"}});
    // The missing folder is told once, at the food directory. The category files that went with it
    // are not listed one by one.
    d.push_back({"the food folder missing",
                 [](Fixture& f) { std::filesystem::remove_all(f.host("FOOD")); },
                 {catty + ": not found: the folder <dir>/FOOD does not exist"}});
    return d;
}

// Runs check twice over each damaged set, as text and as JSON. The tree is recorded after the
// damage and before the first run, so that only changes made by check itself can show.
TEST(Check, FindsInEachDamagedFileWhatTheScreensWouldMeetAndChangesNothing) {
    for (const DamageCase& c : DamageCases()) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        c.apply(f);
        const auto before = TreeWithTimes(f.dir.path());
        CommandRun r = RunIn(f, {"check"});
        EXPECT_EQ(TreeWithTimes(f.dir.path()), before);
        // The lists must be equal, so a finding too many fails just as one too few does, and so
        // does a different order.
        EXPECT_EQ(Wrong(r), c.wrong) << r.out;
        EXPECT_EQ(r.status, c.wrong.empty() ? 0 : 1);
        // The summary has three forms: "nothing wrong in ", "1 thing wrong in " and, for example,
        // "2 things wrong in ". The number of files after it is left out because it differs
        // between cases.
        const size_t n = c.wrong.size();
        const std::string summary =
            n == 0 ? "nothing wrong in " : std::to_string(n) + (n == 1 ? " thing" : " things") + " wrong in ";
        EXPECT_NE(r.out.find("\n" + summary), std::string::npos) << r.out;

        // The JSON report holds the same findings.
        CommandRun json = RunIn(f, {"check", "--json"});
        EXPECT_EQ(json.status, r.status);
        for (const std::string& line : c.wrong) {
            // The JSON gives the place apart from the text, so the part up to the first ": " is
            // cut: "PEOPLE\BO.PRS record 372: version ..." leaves "version ...". The colon of a
            // drive such as C:\GONE is followed by a backslash and does not match.
            const std::string text = line.substr(line.find(": ") + 2);
            EXPECT_NE(json.out.find(JsonString(text)), std::string::npos) << text << "\n" << json.out;
        }
        // The closing brace ends the number, so a count of 1 cannot match a report that says 12.
        EXPECT_NE(json.out.find("\"findings\": " + std::to_string(n) + "}"), std::string::npos);
    }
}

// Names in the files may hold escape sequences that a terminal would obey. Check and export must
// print them as visible glyphs, in text, CSV and JSON alike.
TEST(Check, TextFromTheFilesNeverReachesTheOutputAsControlBytes) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write(Directory, build::PersonnelFile(
                           {{"\x1b[2J\x07", "\x9b\x1b]0;x", "", "\x1b[31m"}, {"BO", "BROWN", "", "BO"}}));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"},
                                                 {"check", "--json"},
                                                 {"export", "people"},
                                                 {"export", "people", "--json"}}) {
        CommandRun r = RunIn(f, args);
        for (const std::string* text : {&r.out, &r.err})
            for (char c : *text) {
                // Where char is signed, a byte of a UTF-8 glyph is negative and would fail the
                // comparison with 0x20, so it is made unsigned first.
                auto u = static_cast<unsigned char>(c);
                // LF and CR are the two control bytes allowed, since the output's own lines end in
                // LF, or in CR LF for CSV.
                EXPECT_TRUE(u >= 0x20 || c == '\n' || c == '\r') << args.back() << ": byte " << int(u);
                EXPECT_NE(u, 0x7F);
            }
        // ESC is the arrow glyph the screens show for it.
        EXPECT_NE(r.out.find("\xe2\x86\x90[2J"), std::string::npos) << r.out;
    }
}

// The three passwords are strings that do not occur in names, paths or messages, so finding one in
// the output can only mean that a password field was printed.
TEST(Check, NeverPrintsAPassword) {
    Fixture f;
    WriteHealthyFiles(f);
    build::Config c = HealthyConfig();
    c.masterPassword = "QZXWVUTS";
    c.password = "KJHGFDSA";
    f.write(Cnf, build::ConfigFile(c));
    f.write(Directory,
            build::PersonnelFile({{"ANN", "SMITH", "PLMOKNIJ", "ANN"}, {"BO", "BROWN", "", "BO"}}));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"check"},
                                                 {"check", "--json"},
                                                 {"export", "people"},
                                                 {"export", "people", "--json"}}) {
        CommandRun r = RunIn(f, args);
        for (const std::string secret : {"QZXWVUTS", "KJHGFDSA", "PLMOKNIJ"}) {
            EXPECT_EQ(r.out.find(secret), std::string::npos);
            // A stored password could also leak in its scrambled form. It is looked for as the
            // glyphs check would print for those bytes and, in the next line, as the raw bytes.
            EXPECT_EQ(r.out.find(FileText(build::Scramble(secret))), std::string::npos);
            EXPECT_EQ(r.out.find(build::Scramble(secret)), std::string::npos);
        }
    }
}

// Every value a day field can hold is one the items form shows and takes back: a check of the days
// finds nothing unless the form's own rules change. The rule `check` asks, judged without the text,
// says of each value what the form's text and its reading back say.
TEST(Check, TheItemsFormTakesBackEveryStoredValue) {
    // The counter is an int because an int16_t could never go past 32767 to end the loop.
    for (int v = -32768; v <= 32767; ++v) {
        const auto value = static_cast<int16_t>(v);
        int16_t back = 0;
        // The two values are compared only if the text could be read back, so a refused text
        // counts as not kept whatever was left in back.
        const bool throughTheText = ParseDayValue(DayValueText(value), back) && back == value;
        // An ASSERT, so that a broken rule stops at the first value and does not print up to 65536
        // failures.
        ASSERT_TRUE(throughTheText) << v;
        ASSERT_EQ(FormKeepsDayValue(value), throughTheText) << v;
    }
}

// What check prints of a name or text from a file is each byte's glyph, whatever the byte: the
// short way for plain ASCII gives what the glyph table does, at its edges and everywhere else.
TEST(Check, FileTextIsEachBytesGlyph) {
    std::string every, glyphs;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<uint8_t>(b);
        EXPECT_EQ(FileText(std::string(1, static_cast<char>(byte))), Cp437Glyph(byte)) << b;
        every.push_back(static_cast<char>(byte));
        glyphs += Cp437Glyph(byte);
    }
    // The 256 bytes are given twice in one string, 512 in all. This tests runs of plain and other
    // bytes together, including the step from byte 255 back to byte 0, which single bytes cannot
    // show.
    EXPECT_EQ(FileText(every + every), glyphs + glyphs);
}

// The three commands share one answer to a settings file that cannot be used: their own exit
// status, nothing on standard output and the line at fault on standard error.
TEST(Commands, AMalformedSettingsFileIsWhatIsWrong) {
    Fixture f;
    WriteHealthyFiles(f);
    // The value holds an escape sequence, but the message quotes only the setting's name, so the
    // sequence does not reach the terminal.
    f.write("NUTRUTIL.INI", "Colour = \x1b[31mred\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check"}, {"export", "people"}, {"init"}}) {
        const std::string& command = args[0];
        CommandRun r = RunIn(f, args);
        EXPECT_EQ(r.status, StatusUnusableSettings);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "nutrona-util " + command + ": NUTRUTIL.INI line 1: unknown setting \"Colour\"\n");
    }
}

// A drive line of NUTRUTIL.INI moves the folders; the report says where each DOS path led.
TEST(Check, SaysWhereEachPathLedThroughTheDriveLines) {
    Fixture f;
    build::Config c = HealthyConfig();
    c.peoplePath = "A:\\PEOPLE\\";
    c.foodPath = "B:\\FOOD\\";
    f.write(Cnf, build::ConfigFile(c));
    // The folders of the drive lines are relative to the directory the program runs in: "copy"
    // becomes <dir>/copy. Nothing creates "elsewhere", so the food path leads to a folder that is
    // missing.
    f.write("NUTRUTIL.INI", "A: = copy\nB: = elsewhere\n");
    // The people directory is sound but empty, and that is why the default person of the
    // configuration turns up as not listed in the findings below.
    f.write("copy/PEOPLE/DIETPRS.PRS", build::PersonnelFile({}));
    CommandRun r = RunIn(f, {"check"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(
        r.out.starts_with("where: configuration (the current directory) is <dir> (exists)\n"
                          "where: food path B:\\FOOD\\ is <dir>/elsewhere/FOOD (does not exist)\n"
                          "where: people path A:\\PEOPLE\\ is <dir>/copy/PEOPLE (exists)\n"))
        << r.out;
    EXPECT_EQ(
        Wrong(r),
        (std::vector<std::string>{
            "NU2-FIG.CNF record 1: the default person ANN SMITH (data file \"ANN\") is not listed in "
            "A:\\PEOPLE\\DIETPRS.PRS; the suite starts with a person nobody can choose (option 8 chooses "
            "one)",
            "B:\\FOOD\\CATTY.DAT: not found: the folder <dir>/elsewhere/FOOD does not exist"}));
}

// HostText is for text that comes from the system, such as paths, and it keeps valid UTF-8 as it
// is. Text from the data files goes through FileText, where a byte is a CP437 glyph.
TEST(HostText, KeepsUtf8AndWritesControlsAndBrokenBytesAsHex) {
    struct Case {
        std::string in, out;
    };
    // The bytes C2 9B are valid UTF-8 but encode U+009B, a control character, so they are written
    // as hex. A sequence cut short (E2 86) and an overlong one (C0 AF) are invalid and are written
    // byte by byte.
    for (const Case& c :
         {Case{"/home/ann/café", "/home/ann/café"}, Case{"a\x1b[2Jb", "a\\x1B[2Jb"},
          Case{"bell\x07", "bell\\x07"}, Case{"del\x7f", "del\\x7F"}, Case{"c1 \xc2\x9b", "c1 \\xC2\\x9B"},
          Case{"raw \x9b", "raw \\x9B"}, Case{"cut \xe2\x86", "cut \\xE2\\x86"},
          Case{"overlong \xc0\xaf", "overlong \\xC0\\xAF"}})
        EXPECT_EQ(HostText(c.in), c.out) << c.in;
}

// A file the system will not read is what is wrong with it; the others are still checked.
TEST(Check, AFileTheSystemWillNotReadIsAFinding) {
    Fixture f;
    WriteHealthyFiles(f);
    LoadItemLabels(f.state);
    f.files.InjectFault(FileOp::Read, EIO, 1);  // the configuration is read first, the directory second
    DataSet d(f.files);
    // The configuration has to be read first, both because it gives the folder paths and because
    // its read is the one that the injected fault lets pass.
    ASSERT_TRUE(d.ReadConfiguration());
    EXPECT_FALSE(d.ReadPersonnel());
    // With the personnel directory unread there are no entries to follow, so the people's data
    // files add neither findings nor file lines.
    d.CheckPeopleFiles(false);
    // The fault hits a single read, so the food directory is read normally afterwards.
    ASSERT_TRUE(d.ReadFood());
    d.CheckFoodFiles();
    // An ASSERT, because the next line takes the first finding and must not do so from an empty
    // list.
    ASSERT_EQ(d.findings.size(), 1u);
    EXPECT_EQ(FindingLine(d.findings[0]), "PEOPLE\\DIETPRS.PRS: cannot be read: Input/output error");
    EXPECT_EQ(d.files.size(), 5u);  // the configuration, the directory, the food directory and its two files
}

// The export names of the day fields are the ones docs/file-formats.md lists.
TEST(Export, TheDayFieldNamesAreTheDocumentedOnes) {
    std::ifstream in(std::filesystem::path(NU_SOURCE_DIR) / "docs" / "file-formats.md");
    std::ostringstream doc;
    doc << in.rdbuf();
    // Without this, a document that was moved or could not be opened would show up as a confusing
    // failure for each column name.
    ASSERT_FALSE(doc.str().empty());
    Fixture f;
    WriteHealthyFiles(f);
    const std::string out = RunIn(f, {"export", "days", "ANN"}).out;
    // Cut before the CR LF, so that the last column name has no stray CR when it is looked up in
    // the document.
    const std::string header = out.substr(0, out.find("\r\n"));
    std::istringstream names(header);
    int columns = 0;
    for (std::string name; std::getline(names, name, ',');) {
        ++columns;
        // The date, the day and the numbered fields are not looked up one by one. The rest,
        // data_file included, must each start a row of a table in the document.
        if (name == "date" || name == "day" || name.starts_with("field_")) continue;
        EXPECT_NE(doc.str().find("| `" + name + "` |"), std::string::npos) << name;
    }
    // The 33 columns are the date, the day, the 30 fields of a record and the data file. The count
    // also guards against a header that came out empty, for which the loop would check nothing.
    EXPECT_EQ(columns, 33);
}

// ---------------------------------------------------------------------------------------------
// export

TEST(Export, PeopleAndFoodAsCsvAndJsonByteForByte) {
    Fixture f;
    WriteHealthyFiles(f);
    // The names carry what the formats have to handle: a quote, a comma, a leading blank and byte
    // 0x94, which is ö in CP437.
    f.write(Directory, build::PersonnelFile(
                           {{"ANN \"NAN\"", "SMITH, JR", "ROSE", "ANN"}, {" BO", "BR\x94WN", "", "BO"}}));
    // ESC, CR and LF inside a category name. They have to come out as glyphs, or the name would
    // break its CSV row in two.
    f.write(Catty, build::FoodFile({{"FRUIT", "FRUITS"}, {"VEG", "VEG\x1b\x0d\x0a"}}));
    CommandRun people = RunIn(f, {"export", "people"});
    EXPECT_EQ(people.status, 0) << people.err;
    // A field with a comma or a quote is put in quotes and its own quotes are doubled. The leading
    // blank of " BO" is kept and needs no quotes. The numbers start at 2 because they are record
    // numbers and record 1 is the header.
    EXPECT_EQ(people.out,
              "number,last_name,first_name,data_file\r\n"
              "2,\"SMITH, JR\",\"ANN \"\"NAN\"\"\",ANN\r\n"
              "3,BR\xc3\xb6WN, BO,BO\r\n");
    CommandRun peopleJson = RunIn(f, {"export", "people", "--json"});
    EXPECT_EQ(
        peopleJson.out,
        "[\n"
        "  {\"number\": 2, \"last_name\": \"SMITH, JR\", \"first_name\": \"ANN \\\"NAN\\\"\", \"data_file\": "
        "\"ANN\"},\n"
        "  {\"number\": 3, \"last_name\": \"BR\xc3\xb6WN\", \"first_name\": \" BO\", \"data_file\": \"BO\"}\n"
        "]\n");
    CommandRun food = RunIn(f, {"export", "food"});
    // The three control bytes became the glyphs for 0x1B, 0x0D and 0x0A, so the field has nothing
    // left that needs quoting.
    EXPECT_EQ(food.out,
              "number,file,name\r\n"
              "2,FRUIT,FRUITS\r\n"
              "3,VEG,VEG\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x99\r\n");
    // The last line end lost: the person is still exported.
    f.write(Directory,
            build::PersonnelFile({{"ANN", "SMITH", "", "ANN"}, {"BO", "BROWN", "", "BO"}}).substr(0, 202));
    // The directory was cut to 202 bytes, 3 * 68 - 2, so the last person's fields are whole and
    // only the CR LF is missing.
    EXPECT_EQ(RunIn(f, {"export", "people"}).out,
              "number,last_name,first_name,data_file\r\n2,SMITH,ANN,ANN\r\n3,BROWN,BO,BO\r\n");
    CommandRun foodJson = RunIn(f, {"export", "food", "--json"});
    EXPECT_EQ(foodJson.out,
              "[\n"
              "  {\"number\": 2, \"file\": \"FRUIT\", \"name\": \"FRUITS\"},\n"
              "  {\"number\": 3, \"file\": \"VEG\", \"name\": \"VEG\xe2\x86\x90\xe2\x99\xaa\xe2\x97\x99\"}\n"
              "]\n");
}

// A count that covers the header alone is a valid state and not an error: CSV still gives its
// column names, and JSON gives an empty array that can be parsed.
TEST(Export, AnEmptyDirectoryIsTheHeaderAlone) {
    Fixture f;
    WriteHealthyFiles(f);
    f.write(Directory, build::PersonnelFile({}));
    f.write(Catty, build::FoodFile({}));
    EXPECT_EQ(RunIn(f, {"export", "people"}).out, "number,last_name,first_name,data_file\r\n");
    EXPECT_EQ(RunIn(f, {"export", "people", "--json"}).out, "[]\n");
    EXPECT_EQ(RunIn(f, {"export", "food"}).out, "number,file,name\r\n");
}

// The order is that of the fields in a record, between the date and day in front and the data file
// behind. Scripts may rely on these names, so they are compared exactly as spelled.
const std::string DaysHeader =
    "date,day,reserved_for_program_change_will_not_take_affect,calories_used,current_weight,calories_eaten,"
    "protein_g,fat_g,fat_saturated_g,fat_mono_unsaturated_g,fat_poly_unsaturated_g,cholesterol_g,"
    "carbohydrates_g,calcium_mg,phosphorous_mg,iron_mg,potassium_mg,sodium_mg,vit_a_iu,vit_b1_thiamine_mg,"
    "vit_b2_riboflavin_mg,vit_b3_niacine_mg,vit_c_ascorbic_acid_mg,fiber_g,magnesium_mg,vit_d_iu,field_25,"
    "field_26,field_27,field_28,field_29,field_30,data_file\r\n";

// One person is named in three ways: by data file, by record number and in lower case. The three
// must give the same rows apart from what the year changes.
TEST(Export, DaysOfAYearByDataFileOrNumber) {
    Fixture f;
    WriteHealthyFiles(f);
    struct Case {
        std::vector<std::string> args;
        size_t days;
        std::string day1, day60, lastDay;
    };
    // Every row names the data file, as the directory names it, whatever PERSON was given.
    auto row = [](const std::string& date, int n, const std::string& fields) {
        // The last column is the fixed "ANN", so the cases asked for by "2" and by "ann" also
        // prove that the directory's spelling is written and not the argument.
        return date + "," + std::to_string(n) + "," + fields + ",ANN";
    };
    // A day nobody entered is no day of zero calories: its items 2 to 24 are empty; the reserved
    // item and fields 25 to 30 are written as they are.
    const std::string blank = "0,,,,,,,,,,,,,,,,,,,,,,,,0,0,0,0,0,0";
    const std::string ann1 = "3,1500,140,1700,40,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    // Day 60 shows the calendar at work: 31 + 29 makes it February 29 in 2024, while in 2023 it is
    // 31 + 28 + 1, March 1. The last day is 366 or 365 for the same reason.
    for (const Case& c : {Case{{"export", "days", "ANN", "--year", "2024"},
                               366,
                               row("2024-01-01", 1, ann1),
                               row("2024-02-29", 60, blank),
                               row("2024-12-31", 366, blank)},
                          Case{{"export", "days", "2", "--year", "2023"},
                               365,
                               row("2023-01-01", 1, ann1),
                               row("2023-03-01", 60, blank),
                               row("2023-12-31", 365, blank)},
                          // The fixture's clock says 1991.
                          Case{{"export", "days", "ann"},
                               365,
                               row("1991-01-01", 1, ann1),
                               row("1991-03-01", 60, blank),
                               row("1991-12-31", 365, blank)}}) {
        SCOPED_TRACE(c.args[2]);
        CommandRun r = RunIn(f, c.args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(r.out.starts_with(DaysHeader));
        std::vector<std::string> lines = CsvRows(r.out);
        // One line more than the days, for the header. With the header at index 0, the index of a
        // line equals its day number.
        ASSERT_EQ(lines.size(), c.days + 1);
        EXPECT_EQ(lines[1], c.day1);
        EXPECT_EQ(lines[60], c.day60);
        EXPECT_EQ(lines.back(), c.lastDay);
        // Day 74 of the fixture: negative values and fields 25 to 27.
        EXPECT_EQ(lines[74].substr(lines[74].find(',', 11) + 1),
                  "9,2100,161,1900,55,-5,12,0,0,0,250,800,0,0,0,0,0,0,0,0,0,0,0,0,77,78,79,0,0,0,ANN");
    }
    const std::string zeros = "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0";
    const std::vector<std::string> withZeros =
        CsvRows(RunIn(f, {"export", "days", "ANN", "--year", "2024", "--zeros"}).out);
    // 366 days of a leap year and the header. The ASSERT protects the two index accesses that
    // follow.
    ASSERT_EQ(withZeros.size(), 367u);
    EXPECT_EQ(withZeros[1], row("2024-01-01", 1, ann1));
    EXPECT_EQ(withZeros[60], row("2024-02-29", 60, zeros));
    CommandRun json = RunIn(f, {"export", "days", "ANN", "--year", "2024", "--json"});
    // In JSON an item of a day without records is null, where CSV leaves the field empty. The
    // reserved item in front of it still has its number.
    EXPECT_NE(
        json.out.find("{\"date\": \"2024-01-02\", \"day\": 2, "
                      "\"reserved_for_program_change_will_not_take_affect\": 0, \"calories_used\": null,"),
        std::string::npos);
    // --zeros has the same effect on JSON as on CSV: the null becomes 0.
    EXPECT_NE(RunIn(f, {"export", "days", "ANN", "--year", "2024", "--json", "--zeros"})
                  .out.find("{\"date\": \"2024-01-02\", \"day\": 2, "
                            "\"reserved_for_program_change_will_not_take_affect\": 0, \"calories_used\": 0,"),
              std::string::npos);
    EXPECT_TRUE(
        json.out.starts_with("[\n  {\"date\": \"2024-01-01\", \"day\": 1, "
                             "\"reserved_for_program_change_will_not_take_affect\": 3, "
                             "\"calories_used\": 1500, \"current_weight\": 140,"))
        << json.out.substr(0, 300);
    // Day 74 of a leap year is March 14, since 31 + 29 + 14 = 74. A negative value is written as a
    // plain number.
    EXPECT_NE(
        json.out.find(
            "{\"date\": \"2024-03-14\", \"day\": 74, \"reserved_for_program_change_will_not_take_affect\": "
            "9, "
            "\"calories_used\": 2100, \"current_weight\": 161, \"calories_eaten\": 1900, \"protein_g\": 55, "
            "\"fat_g\": -5,"),
        std::string::npos);
}

// Record 366 is a day only of a leap year: an export of a common year, which has no row for it, says
// on standard error that it holds records, so a spreadsheet's sums are not taken for the whole file.
TEST(Export, Record366WithRecordsIsNamedWhereTheYearHasNoDayForIt) {
    struct Case {
        std::string name, year;
        bool record366;
        size_t rows;
        std::string err;
    };
    const std::string note =
        "nutrona-util export: record 366 of PEOPLE\\ANN.PRS holds records too, but 1991 has no day 366: "
        "export days ANN --year of a leap year writes it\n";
    const std::vector<Case> cases = {
        {"a common year, record 366 with records", "1991", true, 365, note},
        {"a leap year, record 366 with records", "1992", true, 366, ""},
        {"a common year, record 366 empty", "1991", false, 365, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        // The days start out as all zeros, so a day has records only where the lines below put
        // some.
        std::vector<build::Day> days(366);
        days[0][3] = 1800;
        // Index 365 is record 366, and index 3 of a day is its fourth item, calories eaten.
        if (c.record366) days[365][3] = 1700;
        f.write(AnnData, build::PersonDataFile(days));
        CommandRun csv = RunIn(f, {"export", "days", "ANN", "--year", c.year});
        // The note is only information: the export still succeeds with status 0 and standard
        // output holds the complete year.
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(csv.err, c.err);
        EXPECT_EQ(CsvRows(csv.out).size(), c.rows + 1);
        CommandRun json = RunIn(f, {"export", "days", "ANN", "--year", c.year, "--json"});
        EXPECT_EQ(json.status, 0);
        // The note goes to standard error in both formats, so neither the CSV nor the JSON is
        // disturbed by it.
        EXPECT_EQ(json.err, c.err);
    }
}

// A day with records is one whose items 2 to 24 are not all 0: a day zeroed by option 1.3, which
// keeps the reserved item and fields 25 to 30, is written with its items empty and those fields as
// they are; --zeros writes every field.
TEST(Export, ADayWhoseFormItemsAreAllZeroHasEmptyItemsAndItsOtherFields) {
    Fixture f;
    WriteHealthyFiles(f);
    std::vector<build::Day> days(3);
    days[0] = build::Day{3, 1500, 140, 1700};
    // Index k of a day is item k + 1: index 0 is the reserved item, and 24 and 29 below are fields
    // 25 and 30. None of the three makes the day one with records.
    days[1][0] = 9;  // a zeroed day: the reserved item and fields 25 and 30 kept
    days[1][24] = 77;
    days[1][29] = -2;
    days[2][23] = 5;  // item 24 alone is a record
    f.write(AnnData, build::PersonDataFile(days));
    std::string zeros23;
    // The 23 zeros stand for items 2 to 24, each with its comma.
    for (int k = 0; k < 23; ++k) zeros23 += "0,";
    struct Case {
        std::vector<std::string> extra;
        std::string day2, day3;
    };
    // 23 commas in a row are 23 empty items, because the 9 before them already has its own comma.
    // On day 3 the single 5 in item 24 is enough for its other items to be written as 0, so
    // --zeros changes only day 2.
    for (const Case& c : {Case{{},
                               "1991-01-02,2,9," + std::string(23, ',') + "77,0,0,0,0,-2,ANN",
                               "1991-01-03,3," + zeros23 + "5,0,0,0,0,0,0,ANN"},
                          Case{{"--zeros"},
                               "1991-01-02,2,9," + zeros23 + "77,0,0,0,0,-2,ANN",
                               "1991-01-03,3," + zeros23 + "5,0,0,0,0,0,0,ANN"}}) {
        std::vector<std::string> args = {"export", "days", "ANN"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        // The number of arguments tells the cases apart in a failure: 3 without --zeros and 4 with
        // it.
        SCOPED_TRACE(args.size());
        CommandRun r = RunIn(f, args);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> rows = CsvRows(r.out);
        // The clock of the fixture says 1991, a common year, so there are 365 days and the header.
        ASSERT_EQ(rows.size(), 366u);
        EXPECT_EQ(rows[2], c.day2);
        EXPECT_EQ(rows[3], c.day3);
    }
    const std::string json = RunIn(f, {"export", "days", "ANN", "--json"}).out;
    EXPECT_NE(json.find("{\"date\": \"1991-01-02\", \"day\": 2, "
                        "\"reserved_for_program_change_will_not_take_affect\": 9, \"calories_used\": null,"),
              std::string::npos);
    EXPECT_NE(json.find("\"vit_d_iu\": null, \"field_25\": 77, \"field_26\": 0"), std::string::npos)
        << json.substr(0, 2000);
}

// Export uses the same wording as check but without "wrong: ", and prints it to standard error. It
// stops before it writes a first row, so a script never takes part of a directory for the whole.
TEST(Export, DamagedOrMissingFilesGiveCheckFindingsAndNoOutput) {
    struct Case {
        std::string name;
        std::function<void(Fixture&)> apply;
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"no configuration",
         [](Fixture& f) { std::filesystem::remove(f.host(Cnf)); },
         {"export", "people"},
         "NU2-FIG.CNF: not found in <dir>: the configuration is looked for only in the folder the program "
         "is started in. To use a copy of the suite's files, start in the folder that holds its "
         "NU2-FIG.CNF; for a new, empty set, run nutrona-util init here. Until then the screens offer "
         "only options 1, 4 and 9"
         "\n"},
        {"directory of version 3",
         [](Fixture& f) { f.write(Directory, build::PersonnelFile(People, "VERSION 3.0")); },
         {"export", "people"},
         "PEOPLE\\DIETPRS.PRS record 1: version \"VERSION 3.0\" is not compatible: its first 10 characters "
         "must "
         "be \"VERSION 2.\"; the screens refuse the directory: \"Incompatible Version of Personnel File\"\n"},
        {"food count past the end",
         [](Fixture& f) {
             // The header claims 9 records where the file holds 3. Export refuses it, as the
             // screens do, and does not write the two categories that are there.
             f.write(Catty, build::FoodHeader("  9") + build::FoodFile(Categories).substr(36));
         },
         {"export", "food", "--json"},
         "FOOD\\CATTY.DAT record 1: the count 9 names records up to 9, but the file holds 3 whole records; "
         "the "
         "screens refuse the directory: \"FOOD DIRECTORY IS SHORTER THAN ITS COUNT\"\n"},
        {"data file without its version record",
         [](Fixture& f) { f.write(AnnData, AnnDays().substr(0, 60 * 300)); },
         {"export", "days", "ANN"},
         "PEOPLE\\ANN.PRS: holds 300 whole records; without record 372, the version record, the program "
         "takes "
         "it as incompatible\n"},
        {"data file missing",
         [](Fixture& f) { std::filesystem::remove(f.host(AnnData)); },
         {"export", "days", "2"},
         "PEOPLE\\ANN.PRS: not found in <dir>/PEOPLE; nutrona-util export people lists the data file names "
         "and numbers a PERSON may be\n"},
        {"no such person",
         [](Fixture&) {},
         {"export", "days", "4"},
         "nutrona-util export: no person number 4; the personnel directory numbers its people 2 to 3; "
         "nutrona-util export people lists the data file names and numbers a PERSON may be\n"},
        {"a person whose data file name is not plain",
         [](Fixture& f) {
             // A forward slash makes a name unusable just as a backslash does. The person is found
             // by number, but the path outside the folder is not followed.
             f.write(Directory, build::PersonnelFile({{"ANN", "SMITH", "", "../ANN"}}));
         },
         {"export", "days", "2"},
         "PEOPLE\\DIETPRS.PRS record 2: the data file name \"../ANN\" of ANN SMITH is not a plain file name; "
         "the "
         "screens will not open or delete it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        WriteHealthyFiles(f);
        c.apply(f);
        const auto before = TreeWithTimes(f.dir.path());
        CommandRun r = RunIn(f, c.args);
        // Status 1 means that something is wrong with the files. Arguments that cannot be
        // understood give 2 instead.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // Export only reads, and that holds for a failed run too: bytes, times and modes are as
        // before.
        EXPECT_EQ(TreeWithTimes(f.dir.path()), before);
    }
}

// These errors concern the command line alone, so the files are healthy and the status is 2. An
// argument is quoted back with its control bytes in hex, as in "A\x1B[2J".
TEST(Commands, UsageErrorsNameTheArgument) {
    Fixture f;
    WriteHealthyFiles(f);
    struct Case {
        std::vector<std::string> args;
        std::string first;  // the first line of standard error; the usage follows
    };
    // The year must be written in full and lie in 1901 to 2099: "24" is not taken as 2024, and
    // 2100 is the first year past the end.
    for (const Case& c :
         {Case{{"check", "--xml"}, "nutrona-util check: unknown argument \"--xml\""},
          Case{{"export"}, "nutrona-util export: export what? people, food or days"},
          Case{{"export", "pets"},
               "nutrona-util export: unknown argument \"pets\": export people, food or days"},
          Case{{"export", "people", "ANN"}, "nutrona-util export: unknown argument \"ANN\""},
          Case{{"export", "days"},
               "nutrona-util export: export days needs a PERSON: a data file name or a number"},
          Case{{"export", "days", "ANN", "--year"}, "nutrona-util export: --year needs a year, such as 2026"},
          Case{{"export", "days", "ANN", "--year", "24"},
               "nutrona-util export: the year \"24\" is not one of 1901 to 2099"},
          Case{{"export", "days", "ANN", "--year", "2100"},
               "nutrona-util export: the year \"2100\" is not one of 1901 to 2099"},
          Case{{"export", "days", "..\\ANN"},
               "nutrona-util export: \"..\\ANN\" is neither a data file name nor a person's number"
               "; nutrona-util export people lists the data file names and numbers a PERSON may be"},
          Case{{"export", "days", "A\x1b[2J"},
               "nutrona-util export: \"A\\x1B[2J\" is neither a data file name nor a person's number"
               "; nutrona-util export people lists the data file names and numbers a PERSON may be"},
          Case{{"init", "now"}, "nutrona-util init: unknown argument \"now\""}}) {
        SCOPED_TRACE(c.first);
        CommandRun r = RunIn(f, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        // The complete standard error is compared, so the usage text must follow the error
        // directly and nothing may come after it.
        EXPECT_EQ(r.err, c.first + "\n" + UsageText());
    }
}

// ---------------------------------------------------------------------------------------------
// init

TEST(Init, WritesTheDefaultsMarkedNotConfiguredWithTheSettingsPasswords) {
    Settings settings;
    settings.DefaultMasterPassword = "OWL";
    Fixture f(settings);
    // Init reads the settings file itself. The person's password is given only here, not in the
    // Settings above, so its presence in the configuration proves that the file was used.
    f.write("NUTRUTIL.INI", "DefaultMasterPassword = \"OWL\"\nDefaultPersonPassword = KESTRELS\n");
    CommandRun r = RunIn(f, {"init"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Wrote NU2-FIG.CNF in <dir>: a new configuration marked NOT CONFIGURED.\n"
              "Start nutrona-util and choose option 4 to set the paths of the food and people files.\n");
    // The password is written into the file but must not be repeated on the screen.
    EXPECT_EQ(r.out.find("OWL"), std::string::npos);
    // The configuration is built independently and compared byte for byte, which covers the
    // scrambled passwords, the padding and the reserved records as well as the mark.
    build::Config expected;
    expected.notConfigured = true;
    expected.masterPassword = "OWL";
    expected.password = "KESTRELS";
    expected.foodPath = expected.peoplePath = "A:";
    expected.reserved5 = expected.reserved6 = expected.reserved7 = std::string(62, 'A');
    EXPECT_EQ(f.read(Cnf), build::ConfigFile(expected));

    // The program reads it as the state it already handles: found, current, not configured.
    ReadConfig(f.state, MissingFile::Silent);
    EXPECT_TRUE(f.state.config.ConfigFound);
    EXPECT_TRUE(f.state.config.ConfigCurrent);
    EXPECT_EQ(f.state.config.Configured, ConfiguredMark::NotConfigured);
    // A field is read back at its full width of 8 characters, so "OWL" comes with five blanks.
    EXPECT_EQ(f.state.config.Config.masterPassword, "OWL     ");
}

// Whatever occupies the name counts as a configuration, even if it is empty, damaged, unreadable
// or a link that leads nowhere. Init must never replace it.
TEST(Init, AConfigurationAlreadyThereIsLeftAlone) {
    struct Case {
        std::string name;
        std::function<void(Fixture&)> apply;
    };
    for (const Case& c :
         {Case{"a sound one", [](Fixture& f) { f.write(Cnf, build::ConfigFile(HealthyConfig())); }},
          Case{"an empty one", [](Fixture& f) { f.write(Cnf, ""); }},
          Case{"one in lower case", [](Fixture& f) { f.write("nu2-fig.cnf", "old"); }},
          Case{"a link to one",
               [](Fixture& f) {
                   // The real file lies in another folder and only the link has the
                   // configuration's name, so writing through the link would change that other
                   // file.
                   f.write("elsewhere/NU2-FIG.CNF", "old");
                   std::filesystem::create_symlink(f.host("elsewhere/NU2-FIG.CNF"), f.host(Cnf));
               }},
          Case{"a dangling link",
               [](Fixture& f) { std::filesystem::create_symlink(f.host("nowhere"), f.host(Cnf)); }},
          Case{"one that cannot be read", [](Fixture& f) {
                   // The content has to be written before the permissions are taken away, since
                   // afterwards the file could no longer be opened for writing.
                   f.write(Cnf, "old");
                   ::chmod(f.host(Cnf).c_str(), 0);
               }}}) {
        SCOPED_TRACE(c.name);
        Fixture f;
        c.apply(f);
        // File modes do not stop root, so the case would not test an unreadable file and is left
        // out.
        if (c.name == "one that cannot be read" && ::geteuid() == 0) continue;  // root reads it anyway
        const auto before = TreeWithTimes(f.dir.path());
        CommandRun r = RunIn(f, {"init"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  "nutrona-util init: a configuration is already there (NU2-FIG.CNF in <dir>); nothing was "
                  "changed\n");
        // This would also show a file created at the target of the dangling link, or a second
        // configuration written beside the lower-case one.
        EXPECT_EQ(TreeWithTimes(f.dir.path()), before);
    }
}

// The folder is made read-only just for the run and gets its write permission back before the
// checks, so a failed check does not leave it locked.
TEST(Init, AFolderThatCannotBeWrittenIsReportedAndLeftAsItWas) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a folder without write permission";
    Fixture f;
    ::chmod(f.dir.path().c_str(), 0555);
    CommandRun r = RunIn(f, {"init"});
    ::chmod(f.dir.path().c_str(), 0755);
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is compared, because the reason after it comes from the
    // system.
    EXPECT_TRUE(r.err.starts_with("nutrona-util init: could not write NU2-FIG.CNF: ")) << r.err;
    // The failed run leaves no empty or partial configuration, which a later init would take for
    // one already there.
    EXPECT_FALSE(f.exists(Cnf));
}

}  // namespace
}  // namespace nu::test
