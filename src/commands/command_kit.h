#pragma once
// What every command shares: its messages, the reads it needs, the PERSON it is given and the
// columns of a year of days.
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/data_set.h"
#include "files/person_data.h"
#include "platform/disk/backup_store.h"

namespace nu {

struct Run {
    TextOut& out;
    TextOut& err;
    std::string command;  // "check", "export", ..., for messages
};

// The problem, then the usage text; returns StatusUsage.
int UsageError(Run& r, const std::string& problem);
void Says(Run& r, const std::string& text);

// Runs one read of a command; when the file cannot be used, its findings go to standard error as
// check words them.
template <typename Read>
bool Needs(Run& r, DataSet& data, Read read) {
    const size_t mark = data.findings.size();
    if (read()) return true;
    for (size_t i = mark; i < data.findings.size(); ++i) r.err << FindingLine(data.findings[i]) << "\n";
    return false;
}

// Added to a message about a PERSON that was not found.
inline constexpr const char* PeopleHint =
    "; nutrona-util export people lists the data file names and numbers a PERSON may be";

bool AllDigits(const std::string& text);
// A PERSON argument: a usable data file name or a number. False after a usage error was said.
bool PersonArgumentUsable(Run& r, const std::string& person, int& status);
// The data file a PERSON names: itself, or the one of the person with that number. Needs the
// configuration read.
bool DataFileOfPerson(Run& r, DataSet& d, const std::string& person, std::string& stem);
// --year's value; false after a usage error was said.
bool YearArgument(Run& r, const std::string& text, int& year, int& status);

// Snake case of a label: its words of letters and digits, in lower case, joined by "_".
std::string SnakeCase(const std::string& label);
// The columns of export days: date, day, the 24 items by label, field_25 to field_30.
std::vector<std::string> DayColumns();
// The column after those that export days writes the person's data file in, on every row, so
// that import days can tell another person's year from this one's.
inline constexpr const char* DataFileColumn = "data_file";
// YYYY-MM-DD of day n (from 1) of the year.
std::string IsoDate(int year, int n);

// The host folder kept copies go to (NUTRUTIL.INI's BackupFolder, or the default folder beside the
// configuration); empty when backups are off.
std::string BackupFolderOf(const Settings& settings, Files& files);
// That folder with the tree it may be made in (see BackupPlace).
BackupPlace BackupPlaceOf(const Settings& settings, Files& files);
// That folder, then the default's sibling of the other name where copies may be from an earlier run.
std::vector<std::string> BackupFoldersOf(const Settings& settings, Files& files);
// "could not write WHAT: " and why, in DOS's words, the system's and the disk layer's.
std::string WriteFailure(const std::string& what, const FileResult& w);

}  // namespace nu
