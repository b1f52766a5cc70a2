/*
 * Puts an exported table of days back into a person's data file. ImportCommand checks the
 * arguments, reads the table and the data file into memory, and has ReadTableText feed the rows to
 * a DayRows, which compares each row with the stored record of its day and collects the
 * differences. A refused row ends the command before the file is opened for writing. After that
 * the order matters: OpenAsRead compares the file with the bytes in memory, KeepOldFile stores
 * those bytes as a backup, and WriteChanges builds the new records from them.
 */
#include "commands/import.h"

#include <algorithm>
#include <cctype>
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

// One day's differences from the stored record. A day whose row matches its record gets no Change,
// so its record is not rewritten.
struct Change {
    int day = 0;
    std::vector<std::pair<size_t, std::pair<int16_t, int16_t>>> values;  // field index, old and new
};

// Blank means left alone, not zero: ReadValues keeps the stored value for such a cell. Spaces
// alone count as blank, a tab does not.
bool Blank(const TableCell& c) {
    return c.empty || c.text.find_first_not_of(' ') == std::string::npos;
}

// Takes exactly YYYY-MM-DD within the given year and sets `day` only on success. 2026-03-01 gives
// day 60 (31 + 28 + 1).
bool IsoDay(const std::string& text, int year, int& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // With eight digits proved here, the std::stoi calls below can neither throw nor overflow.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9') return false;
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)),
              d = std::stoi(text.substr(8, 2));
    if (y != year || m < 1 || m > 12 || d < 1 || d > 31) return false;
    // The range check above lets 31 April through. Turning the date into a serial day and back
    // shows it up, because a day the month does not have comes back as a different date.
    const Date back = DateOfSerial(SerialDay(y, m, d));
    if (back.year != y || back.month != m || back.day != d) return false;  // 30 February
    day = DayOfYear(y, m, d);
    return true;
}

// Compares without regard to case, since a spreadsheet user may retype the name. The casts matter:
// std::toupper is undefined for a negative char, which a byte above 127 can be.
bool SameDataFile(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A CSV text cell that a spreadsheet would run as a formula is exported after a ' of its own.
std::string Unguarded(const std::string& text) {
    // Undoes what CsvCellText adds: '=AB becomes =AB, while 'AB stays as it is because no formula
    // character follows the quote.
    if (text.size() < 2 || text[0] != '\'' ||
        std::string_view("=+-@\t\r").find(text[1]) == std::string_view::npos)
        return text;
    return text.substr(1);
}

// Each row, as it is read, becomes the changes of its day; nothing else of the table is kept.
class DayRows : public TableRows {
  public:
    // known_ and bytes_ are references, so the caller's vector and string must outlive this
    // object. The stem is copied, because ImportCommand passes a temporary.
    DayRows(const std::vector<std::string>& known, const std::string& bytes, const std::string& stem,
            bool unnamed, int givenYear)
        : known_(known), bytes_(bytes), stem_(stem), unnamed_(unnamed), year(givenYear) {}

    std::string Header(const std::vector<size_t>& columns) override {
        // Column 0 is the date in the order of `known`. It is the one column asked for here; a
        // missing day column or value column is simply not compared or changed.
        if (std::find(columns.begin(), columns.end(), 0) == columns.end())
            return "row 1: no date column, and the date decides the day";
        return "";
    }

    // Returns the reason for a refusal, or an empty string for a row that is taken. `cells` is
    // indexed by position in known_: date, day, the record's fields, then the data file's name.
    std::string Row(const std::vector<TableCell>& cells, long row) override {
        const std::string& date = cells[0].text;
        if (Blank(cells[0])) return Refuse(row, "date", "no date, and the date decides the day");
        int day = 0;
        // The data file is checked before the date, so a row of another file cannot set the year
        // for the rows after it.
        if (std::string why = NamedFileRefusal(cells[dataFile_], row); !why.empty()) return why;
        if (std::string why = DayOfRow(date, row, day); !why.empty()) return why;
        // The day column may be blank, but if filled it has to agree with the date as exact text:
        // for 2026-03-01, 60 passes and 060 is refused.
        if (!Blank(cells[1]) && cells[1].text != std::to_string(day))
            return Refuse(row, "day",
                          QuotedHostText(cells[1].text) + " is not day " + std::to_string(day) +
                              ", the day of " + date);
        // `stored` stays as read while ReadValues edits the copy, so comparing the two afterwards
        // gives both the old and the new value of each changed field.
        const DayRecord stored = DecodeDayRecord(RecordOfFile(bytes_, day, DayRecordLength));
        DayRecord now = stored;
        if (std::string why = ReadValues(cells, row, stored, now); !why.empty()) return why;
        Change ch{day, {}};
        for (size_t i = 0; i < now.size(); ++i)
            if (now[i] != stored[i]) ch.values.push_back({i, {stored[i], now[i]}});
        // A row without differences is dropped here, though its day stays in rowOfDay_, so a
        // second row for that day is still refused.
        if (!ch.values.empty()) {
            valueCount += ch.values.size();
            changes.push_back(std::move(ch));
        }
        return "";
    }

  private:
    static std::string Refuse(long row, const std::string& column, const std::string& why) {
        return "row " + std::to_string(row) + (column.empty() ? "" : ", column " + column) + ": " + why;
    }

    // A row is of this data file where it names it, or names none and --unnamed says so.
    std::string NamedFileRefusal(const TableCell& named, long row) const {
        // A blank name is a refusal by default, because a table of someone else's days would
        // otherwise overwrite this person's without a sign.
        if (Blank(named)) {
            if (unnamed_) return "";
            return Refuse(row, DataFileColumn,
                          "the row names no data file, so it may be another person's; export days names it "
                          "on every row (--unnamed takes such rows as this person's)");
        }
        // The name is tried as it stands first and then without the export's quote, so a stem that
        // really begins with a quote still matches.
        if (SameDataFile(Trim(named.text), stem_) || SameDataFile(Unguarded(Trim(named.text)), stem_))
            return "";
        return Refuse(row, DataFileColumn,
                      QuotedHostText(named.text) + " is another data file than " + QuotedHostText(stem_) +
                          ", the one this import changes");
    }

    // The day of the year the row's date is, each day on one row only.
    std::string DayOfRow(const std::string& date, long row, int& day) {
        // Without --year the first row to get here fixes the year, and later rows are held to it
        // by IsoDay.
        if (year == 0) {
            // The first row's date gives the year, which has to be one a data file can be of.
            const int y = date.size() >= 4 && AllDigits(date.substr(0, 4)) ? std::stoi(date.substr(0, 4)) : 0;
            if (y < 1901 || y > 2099)
                return Refuse(row, "date",
                              QuotedHostText(date) + " is not a date of 1901 to 2099 as YYYY-MM-DD");
            year = y;
        }
        if (!IsoDay(date, year, day))
            return Refuse(row, "date",
                          QuotedHostText(date) + " is not a date of " + std::to_string(year) +
                              " as YYYY-MM-DD (a data file holds one year)");
        // emplace leaves an existing entry alone, so it->second is still the earlier row and the
        // message can name it.
        if (auto [it, fresh] = rowOfDay_.emplace(day, row); !fresh)
            return Refuse(row, "date", date + " is the day of row " + std::to_string(it->second) + " too");
        return "";
    }

    // The row's values over the stored record, read as the day items form reads what is typed into it.
    std::string ReadValues(const std::vector<TableCell>& cells, long row, const DayRecord& stored,
                           DayRecord& now) const {
        // Columns 0 and 1 are the date and the day, so field i of the record stands in column i +
        // 2. PrintChanges uses the same offset to find a field's name.
        for (size_t c = 2; c < 2 + now.size(); ++c) {
            if (Blank(cells[c])) continue;
            const std::string& cell = cells[c].text;
            const size_t i = c - 2;  // index in the day record
            int16_t v = 0;
            // Two tests give two messages: text that is no number at all, and a number that does
            // not fit the 16 bits of a field.
            if (!IsDayValueText(cell))
                return Refuse(row, known_[c], QuotedHostText(cell) + " is not a number");
            if (!ParseDayValue(cell, v))
                return Refuse(row, known_[c], QuotedHostText(cell) + " is outside -32768 to 32767");
            // This test has to come before the one on the form's range. An exported table carries
            // the other programs' fields too, and their unchanged values must pass; only an
            // attempt to change one is refused.
            if (v == stored[i]) continue;
            // The reserved item and the fields past the form's belong to the suite's other programs.
            if (i < FirstFormItem || i > LastFormItem)
                return Refuse(row, known_[c],
                              "the day items form cannot change this field (it holds " +
                                  std::to_string(stored[i]) + "); leave the cell empty or as exported");
            now[i] = v;
        }
        return "";
    }

  public:
    // The result, in the order of the table's rows until ImportCommand sorts it. valueCount is the
    // sum of the sizes of the `values` lists.
    std::vector<Change> changes;
    size_t valueCount = 0;

  private:
    const std::vector<std::string>& known_;
    const std::string& bytes_;
    const std::string stem_;
    const bool unnamed_;
    // The data file's name is the last known column. Members are initialised in the order they are
    // declared, so this has to stay below known_.
    const size_t dataFile_ = known_.size() - 1;
    // Day of the year to the table row that gave it, for refusing a day that appears twice.
    std::map<int, long> rowOfDay_;

  public:
    int year;  // 0 until the first row gives it
};

// yearGiven is kept apart from yearText so that an empty text after --year is still passed to
// YearArgument instead of counting as no year.
struct ImportArguments {
    std::string person, path, yearText;
    bool dryRun = false, yearGiven = false, unnamed = false;
};

// The arguments after "import"; false, with the status set, where they are not usable.
bool ReadImportArguments(Run& r, const std::vector<std::string>& args, ImportArguments& a, int& status) {
    // args[0] is the command's own name, so the kind of import is args[1] and the options start at
    // index 2.
    if (args.size() < 2 || args[1] != "days") {
        status =
            UsageError(r, args.size() < 2 ? "import what? days"
                                          : "unknown argument " + QuotedHostText(args[1]) + ": import days");
        return false;
    }
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--dry-run") {
            a.dryRun = true;
        } else if (args[i] == "--unnamed") {
            a.unnamed = true;
        } else if (args[i] == "--year") {
            // The next argument is taken as the year whatever it looks like; YearArgument judges
            // it later.
            if (i + 1 >= args.size()) {
                status = UsageError(r, "--year needs a year, such as 2026");
                return false;
            }
            a.yearText = args[++i];
            a.yearGiven = true;
        } else if (a.person.empty() && !args[i].starts_with("-")) {
            // The first argument without a dash is the person and the second is the file. A lone
            // "-" can only be the file, so it may even stand before the person. A third one falls
            // through to the error.
            a.person = args[i];
        } else if (a.path.empty() && (args[i] == "-" || !args[i].starts_with("-"))) {
            a.path = args[i];
        } else {
            status = UsageError(r, "unknown argument " + QuotedHostText(args[i]));
            return false;
        }
    }
    if (a.person.empty() || a.path.empty()) {
        status = UsageError(
            r, "import days needs a PERSON and a FILE (as export days writes it; - for standard input)");
        return false;
    }
    return true;
}

// Printed for a dry run and a real one alike, and before the writing starts, so the list shows
// what is about to change.
void PrintChanges(Run& r, int year, const std::vector<Change>& changes,
                  const std::vector<std::string>& known) {
    for (const Change& ch : changes) {
        r.out << IsoDate(year, ch.day) << " (day " << std::to_string(ch.day) << "):";
        for (size_t v = 0; v < ch.values.size(); ++v)
            r.out << (v ? ", " : " ") << known[ch.values[v].first + 2] << " "
                  << std::to_string(ch.values[v].second.first) << " -> "
                  << std::to_string(ch.values[v].second.second);
        r.out << "\n";
    }
}

// The file the copy is made of is the file that is changed: another copy's save since it was read
// is refused, not undone. Left open for the writing where it is as read.
bool OpenAsRead(Run& r, Files& files, const std::string& dosPath, const std::string& dataFile,
                const std::string& bytes) {
    // Compares the size first and then each record, numbered from 1. On success the file stays
    // open, and KeepOldFile and WriteChanges rely on that; on a mismatch it is closed here.
    FileResult opened = files.OpenRecords(dosPath, DayRecordLength);
    bool same = opened.ok() && files.BytesInFile() == bytes.size();
    for (long n = 1; same && n <= files.RecordsInFile(); ++n) {
        std::string rec;
        same = files.ReadRecord(n, rec).ok() && rec == RecordOfFile(bytes, n, DayRecordLength);
    }
    if (same) return true;
    files.Close();
    Says(r, dataFile + " was changed by another program since it was read; nothing was changed");
    return false;
}

// A copy of the file as it was, where backups are kept; `keptAs` names it (empty where none is kept).
bool KeepOldFile(Run& r, Files& files, const Settings& settings, Clock& clock, const std::string& dosPath,
                 const std::string& dataFile, const std::string& bytes, std::string& keptAs) {
    // With no backup folder the import goes on without a copy, and keptAs stays empty so that the
    // last message does not mention one.
    const std::string folder = BackupFolderOf(settings, files);
    if (folder.empty()) return true;
    const std::string host = files.HostPath(dosPath);
    std::string storedAs, problem;
    // The copy is named after the last part of the host path plus a stamp. With no slash in the
    // path, rfind gives npos, npos + 1 is 0, and the whole path is used.
    if (!StoreBackup(BackupPlaceOf(settings, files),
                     host.substr(host.rfind('/') + 1) + "." + BackupStamp(clock.Now()), "import", bytes,
                     storedAs, problem)) {
        // The import stops when a wanted backup fails, so the file that OpenAsRead left open has
        // to be closed here.
        files.Close();
        Says(r,
             "no backup could be kept of " + dataFile + ": " + HostText(problem) + "; nothing was changed");
        return false;
    }
    // Uses the name StoreBackup hands back, not the one asked for.
    keptAs = folder + "/" + storedAs;
    return true;
}

bool WriteChanges(Run& r, Files& files, const std::string& bytes, const std::vector<Change>& changes,
                  const std::string& dataFile) {
    DayRecord day{};
    for (const Change& ch : changes) {
        // Each record is rebuilt from the bytes first read, with just the changed fields replaced,
        // so the other fields keep their stored values.
        day = DecodeDayRecord(RecordOfFile(bytes, ch.day, DayRecordLength));
        for (const auto& [i, v] : ch.values) day[i] = v.second;
        files.WriteRecord(ch.day, EncodeDayRecord(day));
    }
    FileResult w = files.Sync();
    files.Close();
    if (w.ok()) return true;
    Says(r, "could not write " + dataFile + ": " + DosErrorName(w.error) +
                (w.hostErrno ? std::string(" (") + std::strerror(w.hostErrno) + ")" : std::string()) +
                (w.detail.empty() ? "" : " " + w.detail) + "; nothing was changed");
    return false;
}

}  // namespace

int ImportCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                  const std::vector<std::string>& args) {
    ImportArguments a;
    int status = 0, year = 0;
    if (!ReadImportArguments(r, args, a, status)) return status;
    if (!PersonArgumentUsable(r, a.person, status)) return status;
    // Without --year the year stays 0, which tells DayRows to take it from the first row.
    if (a.yearGiven && !YearArgument(r, a.yearText, year, status)) return status;

    const std::string shownPath = a.path == "-" ? "standard input" : HostText(a.path);
    std::string text, problem;
    if (!ReadUserFile(a.path, MaxTableBytes, text, problem)) {
        Says(r, "cannot read " + shownPath + ": " + problem + "; nothing was changed");
        return StatusWrong;
    }
    DataSet d(files);
    if (!Needs(r, d, [&] { return d.ReadConfiguration(); })) return StatusWrong;
    std::string stem, bytes;
    if (!DataFileOfPerson(r, d, a.person, stem)) return StatusWrong;
    if (!Needs(r, d, [&] { return d.ReadPersonData(stem, bytes, PeopleHint); })) return StatusWrong;
    const std::string dataFile = d.PeopleFile(stem + ".PRS");

    std::vector<std::string> known = DayColumns();
    known.push_back(DataFileColumn);  // last, where export days writes it
    DayRows rows(known, bytes, FileText(stem), a.unnamed, year);
    if (!ReadTableText(text, known, "export days", rows, problem)) {
        Says(r, shownPath + ": " + problem + "; nothing was changed");
        return StatusWrong;
    }
    std::vector<Change>& changes = rows.changes;
    // Table rows may come in any order. No two changes share a day, so sorting by day gives one
    // definite order for the listing and the writing.
    std::sort(changes.begin(), changes.end(), [](const Change& x, const Change& y) { return x.day < y.day; });
    PrintChanges(r, rows.year, changes, known);
    const std::string what = CountOf(static_cast<long>(rows.valueCount), "value") + " of " +
                             CountOf(static_cast<long>(changes.size()), "day");
    // Leaves before the file is opened for writing or a backup is made, so importing an unedited
    // export leaves no trace.
    if (changes.empty()) {
        r.out << "nothing to change in " << dataFile << ": every value is as stored\n";
        return StatusGood;
    }
    // By now the whole table has been checked, so a dry run reports the same row errors as a real
    // one. It does not reach the comparison with the file on disk or the backup.
    if (a.dryRun) {
        r.out << what << " would change in " << dataFile << " (--dry-run: nothing was written)\n";
        return StatusGood;
    }
    const std::string dosPath = d.PeoplePath() + stem + ".PRS";
    std::string keptAs;
    // The || chain stops at the first failure: no backup unless the file is as read, and no
    // writing unless the backup step succeeded.
    if (!OpenAsRead(r, files, dosPath, dataFile, bytes) ||
        !KeepOldFile(r, files, settings, clock, dosPath, dataFile, bytes, keptAs) ||
        !WriteChanges(r, files, bytes, changes, dataFile))
        return StatusWrong;
    r.out << what << " changed in " << dataFile
          << (keptAs.empty() ? "" : "; the old file is kept as " + HostText(keptAs)) << "\n";
    return StatusGood;
}

}  // namespace nu
