/*
 * Runs one command from its argument list to an exit status. RunCommand checks the command name,
 * answers help, loads the settings, then hands the shared Files to the chosen command and flushes
 * its output. Check, export and init are carried out here; import, report, backups and restore are
 * passed on to their own functions. Results go to standard output and messages to standard error
 * through two TextOut buffers, whose failure flag lasts, so a lost write still shows in the final
 * status.
 */
#include "commands/commands.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "commands/backups.h"
#include "commands/command_kit.h"
#include "commands/data_set.h"
#include "commands/import.h"
#include "commands/output.h"
#include "commands/report.h"
#include "files/config.h"
#include "files/person_data.h"
#include "files/records.h"
#include "files/settings_file.h"
#include "platform/disk/files.h"
#include "platform/disk/mount_type.h"
#include "program_exit.h"
#include "text.h"

namespace nu {

namespace {

// Shown both by the help options and after every usage error, so a change to an argument in a
// parser belongs here too.
constexpr const char* Usage =
    "usage: nutrona-util [-h | --help | --version]\n"
    "       nutrona-util COMMAND [ARGUMENTS]\n"
    "Maintains the data files of the NUTRONA diet and nutrition records in the\n"
    "current directory. Without a command it runs its screens (a terminal of 80x25).\n"
    "Settings (new configurations' passwords, drive letters) come from NUTRUTIL.INI.\n"
    "Commands (no terminal needed; status 0 nothing wrong, 1 something, 2 usage or NUTRUTIL.INI):\n"
    "  check [--json]             what is wrong with the data files; changes nothing\n"
    "  export people [--json]     the personnel directory as CSV (UTF-8), or JSON\n"
    "  export food [--json]       the food directory as CSV, or JSON\n"
    "  export days PERSON [--year YYYY] [--zeros] [--json]\n"
    "                             a person's days (PERSON: ANNS or 3); items 2-24\n"
    "                             of a day without records empty unless --zeros\n"
    "  import days PERSON FILE [--year YYYY] [--dry-run] [--unnamed]\n"
    "                             puts back what export days wrote (CSV or JSON);\n"
    "                             empty cells leave the stored value; rows naming\n"
    "                             no data_file only with --unnamed\n"
    "  init                       a new configuration, marked NOT CONFIGURED, if none\n"
    "  report PERSON [--year YYYY] [--svg] [--output FILE]\n"
    "                             a person's year as one HTML page, with charts\n"
    "  report --all DIRECTORY [--year YYYY]\n"
    "                             every person's page and an index page of them\n"
    "  backups [NAME] [--json]    the copies kept before a change, newest first\n"
    "  backups [NAME] --prune --keep-days DAYS [--dry-run]\n"
    "                             removes copies kept more than DAYS ago, never the newest of a file\n"
    "  restore NAME [--at STAMP]  puts a kept copy back (the newest, or that stamp)\n"
    "CSV text that a spreadsheet would run (=, +, -, @) gets a leading ' unless --raw.\n";

// Negative numbers mean "not known" in compatible, count and records, and leave their part of the
// line out; zero is a real value and is printed.
std::string FileLine(const FileReport& f) {
    std::string line = f.file + ": " + (f.unread ? "found, not read" : f.found ? "found" : "not found");
    if (f.compatible >= 0)
        line += ", version \"" + f.version + "\" (" + (f.compatible ? "compatible" : "not compatible") + ")";
    if (f.count >= 0) {
        line += ", count " + std::to_string(f.count);
        // The count takes in the header record: a count of 3 is two people.
        if (f.count == 1 && f.entry)
            line += " (the header alone)";
        else if (f.count > 1 && f.entry)
            line += " (the header and " + std::to_string(f.count - 1) + " " +
                    (f.count == 2 ? f.entry : f.entries) + ")";
    }
    if (f.records >= 0) line += ", " + std::to_string(f.records) + (f.records == 1 ? " record" : " records");
    return line;
}

// Keeps the "not known" marker, a negative number, from reaching JSON as if it were a count.
std::string JsonNumberOrNull(long n) {
    return n < 0 ? "null" : std::to_string(n);
}

// Builds the JSON by hand from what ReadAll left in the data set. Each element writes the comma
// before itself, except the first, so no comma trails. An empty array closes on the line it opened
// on, as [].
std::string CheckJson(const DataSet& d) {
    std::string o = "{\n  \"where\": [";
    for (size_t i = 0; i < d.places.size(); ++i) {
        const Place& p = d.places[i];
        o += std::string(i ? "," : "") + "\n    {\"path\": " + JsonString(p.what) +
             ", \"dos\": " + JsonString(p.dosPath) + ", \"host\": " + JsonString(p.hostPath) +
             ", \"exists\": " + (p.exists ? "true" : "false") +
             ", \"too_long\": " + (p.tooLong ? "true" : "false") + "}";
    }
    o += d.places.empty() ? "],\n  \"files\": [" : "\n  ],\n  \"files\": [";
    for (size_t i = 0; i < d.files.size(); ++i) {
        const FileReport& f = d.files[i];
        o += std::string(i ? "," : "") + "\n    {\"file\": " + JsonString(f.file) +
             ", \"found\": " + (f.found ? "true" : "false") + ", \"read\": " + (f.unread ? "false" : "true") +
             ", \"version\": " + (f.compatible >= 0 ? JsonString(f.version) : "null") + ", \"compatible\": " +
             (f.compatible < 0 ? "null"
              : f.compatible   ? "true"
                               : "false") +
             ", \"count\": " + JsonNumberOrNull(f.count) + ", \"records\": " + JsonNumberOrNull(f.records) +
             "}";
    }
    o += d.files.empty() ? "],\n  \"findings\": [" : "\n  ],\n  \"findings\": [";
    // A finding whose record number is zero or less gets null for its record, so a reader of the
    // JSON need not know that convention.
    for (size_t i = 0; i < d.findings.size(); ++i) {
        const Finding& f = d.findings[i];
        o += std::string(i ? "," : "") + "\n    {\"file\": " + JsonString(f.file) +
             ", \"record\": " + (f.record > 0 ? std::to_string(f.record) : "null") +
             ", \"text\": " + JsonString(f.text) + "}";
    }
    o += d.findings.empty() ? "]" : "\n  ]";
    o += ",\n  \"summary\": {\"files\": " + std::to_string(d.files.size()) +
         ", \"findings\": " + std::to_string(d.findings.size()) + "}\n}\n";
    return o;
}

// Counts the files looked at, not the files with trouble: three findings in one of five files read
// "3 things wrong in 5 files".
std::string Summary(const DataSet& d) {
    const size_t n = d.findings.size();
    const std::string files = std::to_string(d.files.size()) + (d.files.size() == 1 ? " file" : " files");
    if (n == 0) return "nothing wrong in " + files + "\n";
    return std::to_string(n) + (n == 1 ? " thing" : " things") + " wrong in " + files + "\n";
}

// The arguments are checked before a file is opened. ReadAll's result is not looked at; the
// findings it gathers decide both the text and the status.
int Check(Run& r, Files& files, const std::vector<std::string>& args) {
    bool json = false;
    // Element 0 is the command name itself, so the arguments start at 1.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json")
            json = true;
        else
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
    }
    // Nothing is written: each folder is opened once for all its files.
    Files::KeptFolders kept(files);
    DataSet d(files);
    d.ReadAll();
    if (json) {
        r.out << CheckJson(d);
    } else {
        for (const Place& p : d.places)
            r.out << "where: " << p.what << " " << (p.dosPath.empty() ? "(the current directory)" : p.dosPath)
                  << " is " << p.hostPath
                  << (p.exists    ? " (exists)"
                      : p.tooLong ? " (too long to exist)"
                                  : " (does not exist)")
                  << "\n";
        for (const FileReport& f : d.files) r.out << "file: " << FileLine(f) << "\n";
        for (const Finding& f : d.findings) r.out << "wrong: " << FindingLine(f) << "\n";
        r.out << Summary(d);
    }
    // The status follows the findings alone: a file reported as not found does not by itself make
    // it StatusWrong.
    return d.findings.empty() ? StatusGood : StatusWrong;
}

// ---------------------------------------------------------------------------------------------
// export

ExportCell Text(const std::string& cp437) {
    // The padding is cut before the conversion from the file's character set. The false marks the
    // cell as text, where Number sets true.
    return {FileText(TrimRight(cp437)), false};
}

ExportCell Number(long n) {
    return {std::to_string(n), true};
}

// What ParseExport understood of the command line. The person, year and zeros matter to days
// alone; for people and food the year stays 0.
struct ExportRequest {
    std::string what;  // people, food or days
    bool json = false;
    bool raw = false;    // CSV text cells exactly as they are
    bool zeros = false;  // days nobody entered as zeros, not empty cells
    std::string person;  // days: a data file name or a person's number
    int year = 0;        // days
};

// The arguments of export; a usage error is said and its status returned, 0 when they are good.
int ParseExport(Run& r, const std::vector<std::string>& args, int thisYear, ExportRequest& q) {
    if (args.size() < 2) return UsageError(r, "export what? people, food or days");
    // Taken as it stands and checked after the loop, because the loop needs it to decide which
    // options are allowed.
    q.what = args[1];
    std::string year;
    bool yearGiven = false;
    // The tests on q.what make --zeros, --year and a PERSON unknown arguments for people and food.
    // The first word without a dash becomes the PERSON; a second one finds q.person filled and
    // falls through to the error.
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--json") {
            q.json = true;
        } else if (args[i] == "--raw") {
            q.raw = true;
        } else if (args[i] == "--zeros" && q.what == "days") {
            q.zeros = true;
        } else if (args[i] == "--year" && q.what == "days") {
            if (i + 1 >= args.size()) return UsageError(r, "--year needs a year, such as 2026");
            // Steps over the value, so the loop does not take it for a PERSON. When --year is
            // repeated, the last value counts.
            year = args[++i];
            yearGiven = true;
        } else if (q.what == "days" && q.person.empty() && !args[i].starts_with("-")) {
            q.person = args[i];
        } else {
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
        }
    }
    if (q.what != "people" && q.what != "food" && q.what != "days")
        return UsageError(r, "unknown argument \"" + HostText(q.what) + "\": export people, food or days");
    if (q.what != "days") return 0;
    if (q.person.empty()) return UsageError(r, "export days needs a PERSON: a data file name or a number");
    // This year is the default; YearArgument overwrites it only when the given text is a good
    // year.
    q.year = thisYear;
    int status = 0;
    if (yearGiven && !YearArgument(r, year, q.year, status)) return status;
    if (!PersonArgumentUsable(r, q.person, status)) return status;
    return 0;
}

// The configuration is read before the directory, and && stops at the first failure, so Needs
// prints the findings of the read that failed.
bool ExportPeople(Run& r, DataSet& d, ExportTable& table) {
    if (!Needs(r, d, [&] { return d.ReadConfiguration() && d.ReadPersonnel(); })) return false;
    table.header = {"number", "last_name", "first_name", "data_file"};
    for (const PersonEntry& p : d.people)
        table.rows.push_back({Number(p.number), Text(p.record.lastName), Text(p.record.firstName),
                              Text(p.record.dataFileName)});
    return true;
}

bool ExportFood(Run& r, DataSet& d, ExportTable& table) {
    if (!Needs(r, d, [&] { return d.ReadConfiguration() && d.ReadFood(); })) return false;
    table.header = {"number", "file", "name"};
    // Entries are numbered from 2, because the header is record 1 of the file: index 0 is exported
    // as number 2.
    for (size_t i = 0; i < d.food.size(); ++i)
        table.rows.push_back(
            {Number(static_cast<long>(i) + 2), Text(d.food[i].fileStem), Text(d.food[i].categoryName)});
    return true;
}

// Writes one row for each day of the year: 365 for 2023, 366 for 2024. The order of reads matters:
// the configuration first, which DataFileOfPerson relies on, then the person's name, then that
// file's bytes. The note on record 366 goes to standard error and leaves the exported table and
// the status as they are.
bool ExportDays(Run& r, DataSet& d, const ExportRequest& q, ExportTable& table) {
    if (!Needs(r, d, [&] { return d.ReadConfiguration(); })) return false;
    std::string stem, bytes;
    if (!DataFileOfPerson(r, d, q.person, stem)) return false;
    if (!Needs(r, d, [&] { return d.ReadPersonData(stem, bytes, PeopleHint); })) return false;
    table.header = DayColumns();
    table.header.push_back(DataFileColumn);
    // Upper case here and on every row, so the data_file column reads the same however the PERSON
    // was typed.
    const std::string named = AsciiUpper(stem);
    const int days = DayOfYear(q.year, 12, 31);
    for (int n = 1; n <= days; ++n) {
        // The date is a text cell and the day a number. These two, the fields of the record and
        // the data file name must keep the order of DayColumns followed by DataFileColumn.
        std::vector<ExportCell> row = {{IsoDate(q.year, n), false}, Number(n)};
        // Day n is record n of the file, with no header record in between, whatever the year: the
        // record numbers say nothing of which year they belong to.
        const DayRecord day = DecodeDayRecord(RecordOfFile(bytes, n, DayRecordLength));
        // A day without records is no day of zero calories: its items are left empty, so a mean
        // over the column counts only the days with records. The reserved item and the other
        // programs' fields are written as they are, which a zeroed day keeps.
        const bool blank = !DayHasRecords(day) && !q.zeros;
        // Index i is the field's position in the record, counted from 0. Only the items from
        // FirstFormItem to LastFormItem are blanked; fields outside that range keep their stored
        // numbers even on a blank day.
        for (size_t i = 0; i < day.size(); ++i)
            row.push_back(blank && i >= FirstFormItem && i <= LastFormItem ? ExportCell{"", true}
                                                                           : Number(day[i]));
        row.push_back(Text(named));
        table.rows.push_back(std::move(row));
    }
    // A leap year's last day has a record that a common year has no row for.
    if (days == 365 && DayHasRecords(DecodeDayRecord(RecordOfFile(bytes, 366, DayRecordLength))))
        Says(r, "record 366 of " + d.PeopleFile(stem + ".PRS") + " holds records too, but " +
                    std::to_string(q.year) + " has no day 366: export days " + HostText(q.person) +
                    " --year of a leap year writes it");
    return true;
}

int Export(Run& r, Files& files, Clock& clock, const std::vector<std::string>& args) {
    ExportRequest q;
    // Any status but 0 is a usage error that has already been said, so it is returned as it is.
    if (int usage = ParseExport(r, args, clock.Today().year, q)) return usage;
    ExportTable table;
    // Nothing is written: each folder is opened once for all its files.
    Files::KeptFolders kept(files);
    DataSet d(files);
    const bool made = q.what == "people" ? ExportPeople(r, d, table)
                      : q.what == "food" ? ExportFood(r, d, table)
                                         : ExportDays(r, d, q, table);
    // The table is complete before a byte of it is written, so a failed read leaves standard
    // output empty instead of ending a CSV or JSON halfway.
    if (!made) return StatusWrong;
    r.out << (q.json ? JsonText(table) : CsvText(table, q.raw));
    return StatusGood;
}

// ---------------------------------------------------------------------------------------------
// init

int Init(Run& r, Files& files, const Settings& settings, const std::vector<std::string>& args,
         const std::string& cwd) {
    // Takes no arguments: anything after the command name is refused before the directory is
    // touched.
    if (args.size() > 1) return UsageError(r, "unknown argument \"" + HostText(args[1]) + "\"");
    // Anything of that name counts, a file that cannot be read too: init only ever adds a file.
    auto alreadyThere = [&] {
        Says(r, std::string("a configuration is already there (") + ConfigFileName + " in " + HostText(cwd) +
                    "); nothing was changed");
        return StatusWrong;
    };
    // FileNotFound is the one answer that lets init go on. Success and every other error count as
    // a configuration being there.
    FileResult there = files.TestOpen(ConfigFileName);
    if (there.error != doserr::FileNotFound) return alreadyThere();
    const std::string bytes = ConfigBytes(DefaultConfig(settings), ProgramVersionText, "NOT CONFIGURED");
    // Created, never replaced: a configuration that appeared since the look above stays as it is.
    FileResult w = files.CreateWhole(ConfigFileName, bytes);
    // The host reports EEXIST when the file turned up between the look and the creation. It is
    // tested before the general failure, so the user gets the same message as in the first case.
    if (w.hostErrno == EEXIST) return alreadyThere();
    if (!w.ok()) {
        Says(r, WriteFailure(ConfigFileName, w));
        return StatusWrong;
    }
    r.out << "Wrote " << ConfigFileName << " in " << HostText(cwd)
          << ": a new configuration marked NOT CONFIGURED.\n"
             "Start nutrona-util and choose option 4 to set the paths of the food and people files.\n";
    return StatusGood;
}

}  // namespace

const char* UsageText() {
    return Usage;
}

// Must agree with the chain of branches in RunCommand. That chain ends in a plain else that runs
// Init, so a name added here without a branch there would create a configuration.
bool IsCommandName(const std::string& word) {
    return word == "check" || word == "export" || word == "import" || word == "init" || word == "backups" ||
           word == "restore" || word == "report";
}

bool IsHelpOption(const std::string& word) {
    return word == "--help" || word == "-h";
}

namespace {

// The reason is added only when the system gave one; a write that returned 0 without an error
// leaves the number at 0.
std::string WriteProblem(const TextOut& out) {
    return std::string("could not write to standard output") +
           (out.error() ? std::string(": ") + std::strerror(out.error()) : std::string());
}

// For output that is printed outside a command's run. The message goes to the other stream, which
// is flushed at once.
int Written(TextOut& out, TextOut& err) {
    if (out.Flush()) return StatusGood;
    err << "nutrona-util: " << WriteProblem(out) << "\n";
    err.Flush();
    return StatusWrong;
}

}  // namespace

// Needs no settings and no data files, so help is available even where NUTRUTIL.INI cannot be
// used.
int PrintHelp(TextOut& out, TextOut& err) {
    out << Usage;
    return Written(out, err);
}

int PrintVersion(TextOut& out, TextOut& err) {
    out << "nutrona-util " NU_VERSION " (data files VERSION 2.3A)\n";
    return Written(out, err);
}

// Appends to the buffer and does not report a failed write here; Flush remembers it, and the
// caller learns of it from its own last Flush. With a negative descriptor the text just gathers in
// memory.
TextOut& TextOut::operator<<(std::string_view s) {
    text_ += s;
    // A long export goes out as it grows rather than all at the end.
    if (fd_ >= 0 && text_.size() >= 64 * 1024) Flush();
    return *this;
}

// The descriptor test keeps a memory buffer from being asked whether it is a terminal.
bool TextOut::Terminal() const {
    return fd_ >= 0 && ::isatty(fd_) == 1;
}

// Writes out the whole buffer and tells whether every write so far went well. Once failed_ is set
// it stays set: later calls skip the loop, drop their text and return false again, so a long
// export to a broken output does not pile up in memory.
bool TextOut::Flush() {
    // Returns before the clear at the end, since a memory buffer must keep its text.
    if (fd_ < 0) return !failed_;
    size_t done = 0;
    while (done < text_.size() && !failed_) {
        ssize_t n = ::write(fd_, text_.data() + done, text_.size() - done);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 counts as a failure too; trying again could loop forever.
        if (n <= 0) {
            failed_ = true;
            errno_ = n < 0 ? errno : 0;
        } else {
            // A write may take only part: if 60 of 100 bytes went out, the next call starts at
            // byte 60 with the remaining 40.
            done += static_cast<size_t>(n);
        }
    }
    text_.clear();
    return !failed_;
}

// The order of the steps is part of the behaviour: the name is checked first, then help, then the
// settings, and only then is a command run. An unknown command thus gets a usage error even with
// --help behind it.
int RunCommand(const std::vector<std::string>& args, const std::string& cwd, Clock& clock, TextOut& out,
               TextOut& err) {
    Run r{out, err, args.empty() ? "" : args[0]};
    if (args.empty() || !IsCommandName(args[0]))
        return UsageError(r, "unknown command \"" + HostText(args.empty() ? "" : args[0]) + "\"");
    // A help option wins wherever it stands, even as another option's value, and nothing of the
    // command is carried out.
    for (const std::string& a : args)
        if (IsHelpOption(a)) return PrintHelp(out, err);

    Settings settings;
    std::string error;
    // Both calls fill the same Settings, the user's file first and the current directory's second.
    // The first failure stops the chain, and its error is the one shown.
    if (!LoadUserSettings(UserSettingsFile(), settings, error) || !LoadSettings(cwd, settings, error)) {
        // The screens would not start either; the message names the line and never a password.
        Says(r, HostText(error));
        return StatusUnusableSettings;
    }
    // Made after the settings are loaded, because it takes the host directories from them. The one
    // object serves whichever command runs.
    Files files(settings.hostDirs, cwd);
    // Said once, before anything that writes.
    if (args[0] == "import" || args[0] == "restore" || args[0] == "init")
        if (const std::string note = FuseFatNote(settings, files.HostPath(ConfigFileName)); !note.empty())
            Says(r, HostText(note));

    int status = StatusWrong;
    // ProgramExit can be thrown from deep within a command. Here it becomes a message and
    // StatusWrong, and the flush below still runs, so text already buffered is not lost. Other
    // exceptions pass through.
    try {
        if (args[0] == "check")
            status = Check(r, files, args);
        else if (args[0] == "export")
            status = Export(r, files, clock, args);
        else if (args[0] == "import")
            status = ImportCommand(r, files, settings, clock, args);
        else if (args[0] == "report")
            status = ReportCommand(r, files, clock, args);
        else if (args[0] == "backups")
            status = BackupsCommand(r, files, settings, clock, args);
        else if (args[0] == "restore")
            status = RestoreCommand(r, files, settings, clock, args);
        else
            status = Init(r, files, settings, args, cwd);
    } catch (const ProgramExit& e) {
        Says(r, e.message);
        status = StatusWrong;
    }
    // Tested after the command is done and stronger than its status: a check that found nothing
    // wrong still returns StatusWrong if its report could not be written.
    if (!out.Flush()) {
        err << "nutrona-util " << r.command << ": " << WriteProblem(out) << "\n";
        return StatusWrong;
    }
    return status;
}

}  // namespace nu
