/*
 * Holds the rules for names of kept copies and for their log, working on text and listings alone
 * without touching the disk. A copy is named file, dot, stamp and an optional "-N"; a short name
 * instead finds its long one through the log. KeptCopiesOf joins folder entries with notes and
 * sorts them newest first, the order CopiesToPrune depends on. StampDaysBefore works out a stamp
 * some days earlier, in the form CopiesToPrune takes as its cutoff.
 */
#include "platform/disk/kept_log.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "text.h"

namespace nu {

namespace {

bool Digits(std::string_view s, size_t from, size_t n) {
    // A range past the end is simply not digits, so callers may ask before they know the length.
    if (from + n > s.size()) return false;
    for (size_t i = from; i < from + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Checks nothing itself: the range must have passed Digits first.
int Number(std::string_view s, size_t from, size_t n) {
    int v = 0;
    for (size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

// YYYY-MM-DDTHHMMSS at `s`, digits in their places, whatever they say.
bool StampShape(std::string_view name, size_t s) {
    // The stamp is 17 characters long. The length is tested before the separators are indexed.
    return Digits(name, s, 4) && name.size() >= s + 17 && name[s + 4] == '-' && Digits(name, s + 5, 2) &&
           name[s + 7] == '-' && Digits(name, s + 8, 2) && name[s + 10] == 'T' && Digits(name, s + 11, 6);
}

// The digits as a date and a time of day a clock could have given. A leap second is let by: a
// copy kept in one is as good as any.
bool RealStamp(std::string_view name, size_t s) {
    const int year = Number(name, s, 4), month = Number(name, s + 5, 2), day = Number(name, s + 8, 2);
    const int hour = Number(name, s + 11, 2), minute = Number(name, s + 13, 2),
              second = Number(name, s + 15, 2);
    static const int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // 2000-02-29 passes, being divisible by 400; 1900-02-29 does not.
    if (day > Days[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    return hour < 24 && minute < 60 && second <= 60;
}

// Nothing, or "-" and digits.
bool CountShape(std::string_view rest) {
    return rest.empty() || (rest.size() >= 2 && rest[0] == '-' && Digits(rest, 1, rest.size() - 1));
}

// Where the stamp starts after the last dot that begins one, or npos.
size_t StampAt(const std::string& name, bool needReal) {
    // A dot at 0 ends the search, as no file name would stand before it; this also keeps `dot - 1`
    // from wrapping. "a.txt.2024-01-02T030405-2" has its stamp at 6.
    for (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0; dot = name.rfind('.', dot - 1)) {
        const size_t s = dot + 1;
        if (StampShape(name, s) && CountShape(std::string_view(name).substr(s + 17)) &&
            (!needReal || RealStamp(name, s)))
            return s;
    }
    return std::string::npos;
}

// The "-N" of a stamp as digits without leading zeros; "1" for a stamp without one.
std::string_view CountOf(std::string_view stamp) {
    // 17 characters of stamp and the dash make 18, so digits start there; "-007" becomes "7". The
    // view points into the caller's string.
    if (stamp.size() <= 18) return "1";
    std::string_view n = stamp.substr(18);
    while (n.size() > 1 && n.front() == '0') n.remove_prefix(1);
    return n;
}

bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// One line of the log, read; false for a line that says nothing usable.
bool ReadLine(std::string_view line, std::string& name, KeptNote& note) {
    // A line is name, tab, why, and optionally a second tab and the long name.
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    const size_t tab2 = line.find('\t', tab + 1);
    name = std::string(line.substr(0, tab));
    note.why = std::string(
        line.substr(tab + 1, tab2 == std::string_view::npos ? std::string_view::npos : tab2 - tab - 1));
    note.longName = tab2 == std::string_view::npos ? "" : std::string(line.substr(tab2 + 1));
    if (!PlainName(name) || note.why.empty() || note.why.find('\t') != std::string::npos) return false;
    std::string file, stamp;
    // A long name, once its tab is there, must itself split as a copy name, or the whole line is
    // refused.
    if (tab2 != std::string_view::npos &&
        (note.longName.find('\t') != std::string::npos || !SplitCopyName(note.longName, file, stamp)))
        return false;
    return true;
}

// Calls each(line, number) for every line of the log; a last line without its newline included.
template <typename Each>
void Lines(std::string_view text, Each each) {
    // Numbers start at 1 and empty lines count, so they match what an editor shows.
    size_t number = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        each(text.substr(at, end - at), ++number);
        at = end + 1;
    }
}

constexpr const char* Base36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

}  // namespace

bool SplitCopyName(const std::string& name, std::string& file, std::string& stamp) {
    const size_t s = StampAt(name, true);
    if (s == std::string::npos) return false;
    file = name.substr(0, s - 1);
    stamp = name.substr(s);
    return true;
}

// Looser than SplitCopyName: four digits and a dash after any dot but a leading one will do.
// "a.2024-99" passes here and fails there, which is how KeptCopiesOf finds names worth reporting.
bool LooksLikeCopyName(const std::string& name) {
    for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
        if (dot > 0 && Digits(name, dot + 1, 4) && name.size() > dot + 5 && name[dot + 5] == '-') return true;
    return false;
}

bool StampAfter(const std::string& a, const std::string& b) {
    // Every field has a fixed width with the largest unit first, so text order is time order.
    if (const int c = a.compare(0, 17, b, 0, 17); c != 0) return c > 0;
    const std::string_view na = CountOf(a), nb = CountOf(b);
    // Without leading zeros the longer count is the larger: "10" beats "9". Comparing text also
    // means no count can overflow.
    if (na.size() != nb.size()) return na.size() > nb.size();
    return na > nb;
}

long ShortCopyNumber(const std::string& name) {
    // "NU", six digits and a dot make 9 characters, and up to three more may follow.
    if (name.size() < 9 || name.size() > 12 || name.compare(0, 2, "NU") != 0 || name[8] != '.') return -1;
    long n = 0;
    for (size_t i = 2; i < 8; ++i) {
        const char* d = std::strchr(Base36, name[i]);
        // strchr also finds the ending zero of Base36, so a zero byte in the name has to be
        // refused by itself.
        if (!d || !*d) return -1;
        n = n * 36 + (d - Base36);
    }
    return n;
}

KeptLogText ParseKeptLog(std::string_view text) {
    KeptLogText out;
    Lines(text, [&](std::string_view line, size_t number) {
        std::string name;
        KeptNote note;
        // A later line for the same name replaces the earlier one.
        if (ReadLine(line, name, note))
            out.notes[name] = std::move(note);
        else
            out.badLines.push_back(number);
    });
    return out;
}

std::string CompactKeptLog(std::string_view text, const std::set<std::string>& present) {
    // Each name's last line is the one that counts; the earlier ones go with the lines of copies
    // that are gone.
    std::map<std::string, size_t> last;
    long highest = -1;
    Lines(text, [&](std::string_view line, size_t number) {
        std::string name;
        KeptNote note;
        if (!ReadLine(line, name, note)) return;
        highest = std::max(highest, ShortCopyNumber(name));
        last[name] = number;
    });
    std::string out;
    Lines(text, [&](std::string_view line, size_t number) {
        std::string name;
        KeptNote note;
        if (!ReadLine(line, name, note) || last[name] != number) return;
        // The line with the highest short number stays even when its copy is gone, for
        // ShortCopyName counts on from it. If 5 is the highest and its copy is removed, the next
        // is still 6. Lines that cannot be read are dropped.
        if (!present.count(name) && (highest < 0 || ShortCopyNumber(name) != highest)) return;
        out.append(line);
        out += '\n';
    });
    return out;
}

std::vector<KeptCopy> KeptCopiesOf(const std::vector<FolderEntry>& entries, std::string_view logText,
                                   std::vector<std::string>* passedOver) {
    const KeptLogText log = ParseKeptLog(logText);
    if (passedOver)
        for (size_t line : log.badLines)
            passedOver->push_back(std::string(KeptLogName) + " line " + std::to_string(line) +
                                  " is no note of a kept copy");
    std::vector<KeptCopy> out;
    for (const FolderEntry& e : entries) {
        const auto note = log.notes.find(e.name);
        // Only a short name is looked up in the log; any other entry is judged by its own name,
        // and its note gives just the reason.
        const std::string& longName =
            ShortCopyNumber(e.name) >= 0 && note != log.notes.end() ? note->second.longName : e.name;
        std::string file, stamp;
        if (!SplitCopyName(longName, file, stamp)) {
            if (passedOver && LooksLikeCopyName(longName))
                passedOver->push_back(longName + (longName == e.name ? "" : " (" + e.name + ")") +
                                      " is named as no copy is: its stamp is no date and time");
            continue;
        }
        // This comes after the name check, so a misleading name is reported whatever kind of entry
        // bears it.
        if (!e.regular) continue;
        out.push_back({e.name, file, stamp, e.size, note != log.notes.end() ? note->second.why : ""});
    }
    std::sort(out.begin(), out.end(), [](const KeptCopy& a, const KeptCopy& b) {
        if (a.stamp != b.stamp) return StampAfter(a.stamp, b.stamp);
        return a.name < b.name;
    });
    return out;
}

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and back (H. Hinnant's
// civil calendar algorithms): exact over any year, where the suite's serial days are not.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 becomes year 1969: era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    // Division rounds toward zero, so negative days are shifted first to land in the era below.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // `mp` counts months from March as 0: doy 306 gives 10, which the lines below turn into
    // January of the next year.
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<long long>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

std::string StampDaysBefore(const std::string& stamp, long days) {
    // This stamp sorts before any that RealStamp accepts, so as a cutoff it prunes nothing.
    const std::string none = "0000-01-01T000000";
    if (stamp.size() < 17 || !StampShape(stamp, 0)) return none;
    const long long at = DaysFromCivil(Number(stamp, 0, 4), static_cast<unsigned>(Number(stamp, 5, 2)),
                                       static_cast<unsigned>(Number(stamp, 8, 2))) -
                         days;
    long long y = 0;
    unsigned m = 1, d = 1;
    CivilFromDays(at, y, m, d);
    if (y < 1) return none;
    char out[32];
    // The time of day is carried over: one day before 2024-03-01T120000 is 2024-02-29T120000.
    std::snprintf(out, sizeof out, "%04lld-%02u-%02uT%s", y, m, d, stamp.substr(11, 6).c_str());
    return out;
}

std::vector<size_t> CopiesToPrune(const std::vector<KeptCopy>& newestFirst, const std::string& cutoff) {
    std::set<std::string> seen;
    std::vector<size_t> out;
    for (size_t i = 0; i < newestFirst.size(); ++i) {
        // Names differing only in ASCII case count as one file, so they share a single copy that
        // is always kept.
        const KeptCopy& c = newestFirst[i];
        // The first of each file met is its newest: it stays whatever its age.
        if (seen.insert(AsciiUpper(c.file)).second) continue;
        // Only the 17 characters of date and time are compared, not "-N"; a copy exactly at the
        // cutoff stays.
        if (c.stamp.compare(0, 17, cutoff, 0, 17) < 0) out.push_back(i);
    }
    return out;
}

}  // namespace nu
