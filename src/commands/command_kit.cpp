/*
 * Holds the helpers that commands share: messages on standard error, checks of PERSON and year
 * arguments, and column names, dates and backup folders. A PERSON goes through two stages.
 * PersonArgumentUsable judges the spelling without reading a file, then DataFileOfPerson turns a
 * number into a data file name through the personnel directory, once the configuration has been
 * read.
 */
#include "commands/command_kit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "calendar.h"
#include "commands/output.h"
#include "files/config.h"
#include "platform/disk/backup_store.h"
#include "text.h"

namespace nu {

int UsageError(Run& r, const std::string& problem) {
    r.err << "nutrona-util " << r.command << ": " << problem << "\n" << UsageText();
    return StatusUsage;
}

void Says(Run& r, const std::string& text) {
    r.err << "nutrona-util " << r.command << ": " << text << "\n";
}

bool AllDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

bool PersonArgumentUsable(Run& r, const std::string& person, int& status) {
    if (AllDigits(person) || IsUsableDataFileName(person)) return true;
    status = UsageError(
        r, QuotedHostText(person) + " is neither a data file name nor a person's number" + PeopleHint);
    return false;
}

// A name passes through untouched, without a look at the directory. On failure the reason has
// already been written to standard error, so the caller just returns its status.
bool DataFileOfPerson(Run& r, DataSet& d, const std::string& person, std::string& stem) {
    stem = person;
    if (!AllDigits(person)) return true;
    if (!Needs(r, d, [&] { return d.ReadPersonnel(); })) return false;
    const PersonEntry* found = nullptr;
    // The length test comes before std::stoi, which would throw on a number too long for an int.
    // Leading zeros are accepted: "0003" finds person 3.
    for (const PersonEntry& p : d.people)
        if (person.size() <= 4 && p.number == std::stoi(person)) found = &p;
    if (!found) {
        Says(r, "no person number " + person + "; the personnel directory numbers its people 2 to " +
                    std::to_string(d.people.size() + 1) + PeopleHint);
        return false;
    }
    stem = TrimRight(found->record.dataFileName);
    if (IsUsableDataFileName(stem)) return true;
    // The directory itself was read, so Needs printed nothing; the findings on this person's
    // record explain why the name is unusable.
    for (const Finding& f : d.findings)
        if (f.record == found->number) r.err << FindingLine(f) << "\n";
    return false;
}

bool YearArgument(Run& r, const std::string& text, int& year, int& status) {
    // With exactly four digits on both sides, comparing the strings orders them as numbers.
    if (text.size() != 4 || !AllDigits(text) || text < "1901" || text > "2099") {
        status = UsageError(r, "the year " + QuotedHostText(text) + " is not one of 1901 to 2099");
        return false;
    }
    year = std::stoi(text);
    return true;
}

std::string SnakeCase(const std::string& label) {
    std::string out;
    bool gap = false;
    for (char c : label) {
        auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u)) {
            // The underscore waits for the next letter or digit, so none leads or trails: "Vit. A
            // (IU)" becomes "vit_a_iu".
            if (gap && !out.empty()) out += '_';
            out += static_cast<char>(std::tolower(u));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

std::vector<std::string> DayColumns() {
    std::vector<std::string> columns = {"date", "day"};
    for (const char* label : ItemLabels) columns.push_back(SnakeCase(label));
    for (int k = static_cast<int>(ItemLabels.size()) + 1; k <= DayFieldCount; ++k)
        columns.push_back("field_" + std::to_string(k));
    return columns;
}

std::string IsoDate(int year, int n) {
    // Day 1 is 1 January, hence the - 1. Day 60 is 1 March in 2023 but 29 February in 2024.
    const Date date = DateOfSerial(SerialDay(year, 1, 1) + n - 1);
    char iso[48];
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", date.year, date.month, date.day);
    return iso;
}

std::string BackupFolderOf(const Settings& settings, Files& files) {
    return BackupFolderFor(settings, files.HostPath(ConfigFileName));
}

std::string WriteFailure(const std::string& what, const FileResult& w) {
    return "could not write " + what + ": " + DosErrorName(w.error) +
           (w.hostErrno ? std::string(" (") + std::strerror(w.hostErrno) + ")" : std::string()) +
           (w.detail.empty() ? "" : " " + w.detail);
}

std::vector<std::string> BackupFoldersOf(const Settings& settings, Files& files) {
    return BackupFoldersFor(settings, files.HostPath(ConfigFileName));
}

BackupPlace BackupPlaceOf(const Settings& settings, Files& files) {
    return BackupPlaceFor(settings, files.HostPath(ConfigFileName));
}

}  // namespace nu
