#pragma once
// The names of kept copies and the lines of KEPT.LOG, as text: what a name or a line says, the
// order of two stamps, and the log with the lines of copies that are gone left out. No disk here:
// whoever lists, notes or prunes copies reads and writes through these, so a name or a line years
// of hands have left odd is judged the same way everywhere, and never ends a run.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace nu {

// The log beside the copies that says which option kept each.
inline constexpr const char* KeptLogName = "KEPT.LOG";
// The largest log read back or added to. A line that would take it past this first has the lines
// of copies no longer in the folder taken out; only a log still full after that refuses the line.
inline constexpr size_t KeptLogLimit = 1 << 20;

// Splits ANNS.PRS.2026-12-20T183005[-2] into the file and the stamp. False for any other name, a
// stamp that is no date and time of a calendar (9999-99-99T999999) included.
bool SplitCopyName(const std::string& name, std::string& file, std::string& stamp);
// Whether a name has the shape of a copy's (a stamp's digits after a dot) without being one: a
// name to pass over with a word, not in silence.
bool LooksLikeCopyName(const std::string& name);
// Whether stamp a (as SplitCopyName gives it) was kept after b: by date and time, then by the
// "-N" of copies kept in one second, read as a number of any length.
bool StampAfter(const std::string& a, const std::string& b);

// NU + six base-36 digits + "." + up to three: a short name given on FAT; its number, or -1.
long ShortCopyNumber(const std::string& name);

// What the log says of one copy.
struct KeptNote {
    std::string why;       // the option or command that kept it
    std::string longName;  // for a short-named copy: the long name it stands for
};
struct KeptLogText {
    std::map<std::string, KeptNote> notes;  // by the copy's name in the folder; a later line wins
    std::vector<size_t> badLines;           // numbers (from 1) of lines that say nothing usable
};
// The log's lines: "name<TAB>why", and for a copy with a short name "name<TAB>why<TAB>long name".
// A line without both, naming no plain file name, or giving a long name that is no copy's name,
// is listed as bad and otherwise passed over.
KeptLogText ParseKeptLog(std::string_view text);

// The log with only the lines of copies whose names are in `present`; bad lines go too. The line
// of the highest short number stays even when its copy is gone, so no number is given twice.
std::string CompactKeptLog(std::string_view text, const std::set<std::string>& present);

struct KeptCopy {
    // The copy's name in the folder: ANNS.PRS.2026-12-20T183005[-2], or on FAT a short one
    // (NU00002A.PRS) the log gives that long name for.
    std::string name;
    std::string file;   // the file it is a copy of: ANNS.PRS
    std::string stamp;  // 2026-12-20T183005, then -2 and so on where one second kept two
    long long size = 0;
    std::string why;  // the option or command that kept it ("2", "7.1", "restore"); empty when unknown
};

// One name of a folder as its listing saw it.
struct FolderEntry {
    std::string name;
    bool regular = false;
    long long size = 0;
};
// The copies among a folder's entries, by its log's text, newest first (by stamp, then name). A
// short name is a copy only where the log says of what. A name with a copy's shape that is none,
// and a line of the log that says nothing usable, go into `passedOver` (where given) in words.
std::vector<KeptCopy> KeptCopiesOf(const std::vector<FolderEntry>& entries, std::string_view log,
                                   std::vector<std::string>* passedOver);

// The stamp (YYYY-MM-DDTHHMMSS) `days` whole days before `stamp`, by the calendar; "0000-01-01T000000"
// where that falls before year 1, so no copy is older.
std::string StampDaysBefore(const std::string& stamp, long days);
// Which of the copies (newest first) a prune takes away: those kept before `cutoff`, never the
// newest copy of any file (files told apart without regard to case, as restore names them).
std::vector<size_t> CopiesToPrune(const std::vector<KeptCopy>& newestFirst, const std::string& cutoff);

}  // namespace nu
