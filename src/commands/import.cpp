#include "commands/import.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "calendar.h"
#include "commands/output.h"
#include "commands/table_read.h"
#include "files/records.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/user_file.h"
#include "text.h"

namespace nu {

namespace {

// A table of a year of days is a few hundred KiB at most, even as JSON.
constexpr size_t MaxTableBytes = 8 << 20;

struct Change {
    int day = 0;
    std::vector<std::pair<size_t, std::pair<int16_t, int16_t>>> values;  // field index, old and new
};

// A number as a person types it in a spreadsheet: a sign, digits, a fraction. Blanks around it.
bool PlainNumber(const std::string& text) {
    const size_t a = text.find_first_not_of(' '), b = text.find_last_not_of(' ');
    if (a == std::string::npos) return false;
    size_t i = a;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (i <= b && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i <= b && text[i] == '.') {
        ++i;
        while (i <= b && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    return digits > 0 && i == b + 1;
}

bool Blank(const TableCell& c) {
    return c.empty || c.text.find_first_not_of(' ') == std::string::npos;
}

bool IsoDay(const std::string& text, int year, int& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)),
              d = std::stoi(text.substr(8, 2));
    if (y != year || m < 1 || m > 12 || d < 1 || d > 31) return false;
    const Date back = DateOfSerial(SerialDay(y, m, d));
    if (back.year != y || back.month != m || back.day != d) return false;  // 30 February
    day = DayOfYear(y, m, d);
    return true;
}

}  // namespace

int ImportCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                  const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] != "days")
        return UsageError(r, args.size() < 2 ? "import what? days"
                                             : "unknown argument \"" + HostText(args[1]) + "\": import days");
    std::string person, path, yearText;
    bool dryRun = false, yearGiven = false;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--dry-run") {
            dryRun = true;
        } else if (args[i] == "--year") {
            if (i + 1 >= args.size()) return UsageError(r, "--year needs a year, such as 2026");
            yearText = args[++i];
            yearGiven = true;
        } else if (person.empty() && !args[i].starts_with("-")) {
            person = args[i];
        } else if (path.empty() && (args[i] == "-" || !args[i].starts_with("-"))) {
            path = args[i];
        } else {
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
        }
    }
    if (person.empty() || path.empty())
        return UsageError(
            r, "import days needs a PERSON and a FILE (as export days writes it; - for standard input)");
    int status = 0, year = 0;
    if (!PersonArgumentUsable(r, person, status)) return status;
    if (yearGiven && !YearArgument(r, yearText, year, status)) return status;

    const std::string shownPath = path == "-" ? "standard input" : HostText(path);
    std::string text, problem;
    if (!ReadUserFile(path, MaxTableBytes, text, problem)) {
        Says(r, "cannot read " + shownPath + ": " + problem + "; nothing was changed");
        return StatusWrong;
    }
    ReadTable table;
    if (!ReadTableText(text, table, problem)) {
        Says(r, shownPath + ": " + problem + "; nothing was changed");
        return StatusWrong;
    }
    const std::vector<std::string> known = DayColumns();
    std::vector<int> field(table.header.size(), -1);  // -1 date, 0 day, k field k
    std::map<std::string, bool> seen;
    bool hasDate = false;
    for (size_t c = 0; c < table.header.size(); ++c) {
        const std::string& name = table.header[c];
        size_t k = 0;
        while (k < known.size() && known[k] != name) ++k;
        if (k == known.size()) {
            Says(r, shownPath + ": column \"" + HostText(name) +
                        "\" is not one export days writes; nothing was changed");
            return StatusWrong;
        }
        if (seen[name]) {
            Says(r, shownPath + ": column \"" + HostText(name) + "\" is there twice; nothing was changed");
            return StatusWrong;
        }
        seen[name] = true;
        field[c] = static_cast<int>(k) - 1;
        hasDate = hasDate || k == 0;
    }
    if (!hasDate) {
        Says(r, shownPath + ": no date column, and the date decides the day; nothing was changed");
        return StatusWrong;
    }

    DataSet d(files);
    if (!Needs(r, d, [&] { return d.ReadConfiguration(); })) return StatusWrong;
    std::string stem, bytes;
    if (!DataFileOfPerson(r, d, person, stem)) return StatusWrong;
    if (!Needs(r, d, [&] { return d.ReadPersonData(stem, bytes, PeopleHint); })) return StatusWrong;
    const std::string dataFile = d.PeopleFile(stem + ".PRS");

    size_t dateColumn = 0;
    while (field[dateColumn] != -1) ++dateColumn;
    if (!yearGiven && !table.rows.empty()) {
        const std::string& first = table.rows[0][dateColumn].text;
        year = first.size() >= 4 && AllDigits(first.substr(0, 4)) ? std::stoi(first.substr(0, 4)) : 0;
    }
    std::map<int, size_t> rowOfDay;
    std::vector<Change> changes;
    size_t valueCount = 0;
    for (size_t n = 0; n < table.rows.size(); ++n) {
        const std::vector<TableCell>& row = table.rows[n];
        const std::string date = row[dateColumn].text;
        auto refuse = [&](const std::string& column, const std::string& why) {
            Says(r, shownPath + " row " + std::to_string(n + 1) +
                        (column.empty() ? "" : ", column " + column) + ": " + why + "; nothing was changed");
            return StatusWrong;
        };
        int day = 0;
        if (!IsoDay(date, year, day))
            return refuse("date",
                          "\"" + HostText(date) + "\" is not a date of " +
                              (year ? std::to_string(year) : std::string("the year of the first row")) +
                              " as YYYY-MM-DD (a data file holds one year)");
        if (auto [it, fresh] = rowOfDay.emplace(day, n); !fresh)
            return refuse("date", date + " is the day of row " + std::to_string(it->second + 1) + " too");
        const DayRecord stored = DecodeDayRecord(RecordOfFile(bytes, day, DayRecordLength));
        DayRecord now = stored;
        for (size_t c = 0; c < row.size(); ++c) {
            const int k = field[c];
            if (k < 0 || Blank(row[c])) continue;
            const std::string& cell = row[c].text;
            if (k == 0) {
                if (cell != std::to_string(day))
                    return refuse("day", "\"" + HostText(cell) + "\" is not day " + std::to_string(day) +
                                             ", the day of " + date);
                continue;
            }
            int16_t v = 0;
            if (!PlainNumber(cell))
                return refuse(table.header[c], "\"" + HostText(cell) + "\" is not a number");
            if (!ParseDayValue(cell, v))
                return refuse(table.header[c], HostText(cell) + " is outside -32768 to 32767");
            const size_t i = static_cast<size_t>(k - 1);
            if (v == stored[i]) continue;
            // The reserved item and the fields past the form's 24 belong to the suite's other programs.
            if (k == 1 || k > 24)
                return refuse(table.header[c], "the day items form cannot change this field (it holds " +
                                                   std::to_string(stored[i]) +
                                                   "); leave the cell empty or as exported");
            now[i] = v;
        }
        Change ch{day, {}};
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != stored[i]) ch.values.push_back({i, {stored[i], now[i]}});
        if (!ch.values.empty()) {
            valueCount += ch.values.size();
            changes.push_back(std::move(ch));
        }
    }

    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) { return a.day < b.day; });
    for (const Change& ch : changes) {
        r.out << IsoDate(year, ch.day) << " (day " << std::to_string(ch.day) << "):";
        for (size_t v = 0; v < ch.values.size(); ++v)
            r.out << (v ? ", " : " ") << known[ch.values[v].first + 2] << " "
                  << std::to_string(ch.values[v].second.first) << " -> "
                  << std::to_string(ch.values[v].second.second);
        r.out << "\n";
    }
    const std::string what = CountOf(static_cast<long>(valueCount), "value") + " of " +
                             CountOf(static_cast<long>(changes.size()), "day");
    if (changes.empty()) {
        r.out << "nothing to change in " << dataFile << ": every value is as stored\n";
        return StatusGood;
    }
    if (dryRun) {
        r.out << what << " would change in " << dataFile << " (--dry-run: nothing was written)\n";
        return StatusGood;
    }

    const std::string dosPath = d.PeoplePath() + stem + ".PRS";
    // The file the copy is made of is the file that is changed: another copy's save since the
    // read above is refused, not undone.
    FileResult opened = files.OpenRecords(dosPath, DayRecordLength);
    bool same = opened.ok() && files.BytesInFile() == bytes.size();
    for (long n = 1; same && n <= files.RecordsInFile(); ++n) {
        std::string rec;
        same = files.ReadRecord(n, rec).ok() && rec == RecordOfFile(bytes, n, DayRecordLength);
    }
    if (!same) {
        files.Close();
        Says(r, dataFile + " was changed by another program since it was read; nothing was changed");
        return StatusWrong;
    }
    std::string keptAs;
    const std::string folder = BackupFolderOf(settings, files);
    if (!folder.empty()) {
        const std::string host = files.HostPath(dosPath);
        std::string storedAs;
        if (!StoreBackup(BackupPlaceOf(settings, files),
                         host.substr(host.rfind('/') + 1) + "." + BackupStamp(clock.Now()), "import", bytes,
                         storedAs, problem)) {
            files.Close();
            Says(r, "no backup could be kept of " + dataFile + ": " + HostText(problem) +
                        "; nothing was changed");
            return StatusWrong;
        }
        keptAs = folder + "/" + storedAs;
    }
    DayRecord day{};
    for (const Change& ch : changes) {
        day = DecodeDayRecord(RecordOfFile(bytes, ch.day, DayRecordLength));
        for (const auto& [i, v] : ch.values) day[i] = v.second;
        files.WriteRecord(ch.day, EncodeDayRecord(day));
    }
    FileResult w = files.Sync();
    files.Close();
    if (!w.ok()) {
        Says(r, "could not write " + dataFile + ": " + DosErrorName(w.error) +
                    (w.hostErrno ? std::string(" (") + std::strerror(w.hostErrno) + ")" : std::string()) +
                    (w.detail.empty() ? "" : " " + w.detail) + "; nothing was changed");
        return StatusWrong;
    }
    r.out << what << " changed in " << dataFile
          << (keptAs.empty() ? "" : "; the old file is kept as " + HostText(keptAs)) << "\n";
    return StatusGood;
}

}  // namespace nu
