#include "commands/backups.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "commands/output.h"
#include "files/config.h"
#include "files/food.h"
#include "files/person_data.h"
#include "files/personnel.h"
#include "platform/disk/backup_store.h"
#include "platform/disk/kept_copies.h"
#include "platform/disk/kept_log.h"
#include "text.h"

namespace nu {

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes above 0x7F can be where char is signed.
std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// NAME as a file name (ANNS.PRS) or a stem (ANNS: every file of that stem).
bool Names(const std::string& name, const KeptCopy& c) {
    // With no dot in the name, rfind gives npos and substr keeps the whole name. Only the last
    // extension is dropped, so "anns" matches both ANNS.PRS and ANNS.ALL.
    const std::string want = Upper(name), file = Upper(c.file);
    return file == want || file.substr(0, file.rfind('.')) == want;
}

// 2026-12-20T183005 as 2026-12-20 18:30:05.
std::string TimeOf(const std::string& stamp) {
    // Works by fixed positions, so a stamp needs at least 15 characters or substr throws. The
    // plain form has 17; anything longer has its separator at index 17 skipped and the rest put in
    // parentheses, so 2026-12-20T183005-2 ends in "18:30:05 (2)".
    return stamp.substr(0, 10) + " " + stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + ":" +
           stamp.substr(15, 2) + (stamp.size() > 17 ? " (" + stamp.substr(18) + ")" : "");
}

// Only lengthens: a text wider than the column is kept whole and pushes the rest of its line to
// the right.
std::string Padded(std::string text, size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// A kept copy and the folder it is in. A copy in another folder than the first is shown by that
// folder's name and its own (NUTRONA-BACKUP/NU000001.PRS).
struct Found {
    KeptCopy copy;
    std::string folder, shown;
};

std::string LastName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

// The copies of every folder, newest first across them all. What the listing passed over is said,
// a few lines at most: a folder years of hands have been in may hold thousands of such names.
// A folder that is not the program's own (see BackupPlace) is not listed either.
bool Listed(Run& r, const std::vector<std::string>& folders, const BackupPlace& place,
            std::vector<Found>& found) {
    found.clear();
    for (size_t i = 0; i < folders.size(); ++i) {
        std::vector<KeptCopy> copies;
        std::string problem = BackupFolderRefusal(BackupPlace(folders[i], place.tree));
        std::vector<std::string> passedOver;
        if (!problem.empty() ||
            !ListKeptCopies(BackupPlace(folders[i]).folder, copies, problem, &passedOver)) {
            Says(r, HostText(problem));
            return false;
        }
        constexpr size_t MostSaid = 10;
        for (size_t k = 0; k < passedOver.size() && k < MostSaid; ++k)
            Says(r, "warning: " + HostText(passedOver[k]) + "; passed over");
        if (passedOver.size() > MostSaid)
            Says(r, "warning: and " + std::to_string(passedOver.size() - MostSaid) + " more passed over in " +
                        HostText(folders[i]));
        for (KeptCopy& c : copies) {
            const std::string shown = i == 0 ? c.name : LastName(folders[i]) + "/" + c.name;
            found.push_back({std::move(c), folders[i], shown});
        }
    }
    // Each folder's list is in order already; one stamp in two folders keeps the first's copy first.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.copy.stamp != b.copy.stamp && StampAfter(a.copy.stamp, b.copy.stamp);
    });
    return true;
}

std::string FoldersText(const std::vector<std::string>& folders) {
    std::string text = HostText(folders[0]);
    for (size_t i = 1; i < folders.size(); ++i) text += " and " + HostText(folders[i]);
    return text;
}

// Where a file of the data set lives, by its name: the configuration in the current directory,
// the people files in the people path, the food files in the food path.
enum class Kind { Config, Personnel, PersonData, Other, Food, Category };

Kind KindOf(const std::string& upper) {
    if (upper == ConfigFileName) return Kind::Config;
    if (upper == PersonnelFileName) return Kind::Personnel;
    if (upper == FoodDirectoryFileName) return Kind::Food;
    if (upper.ends_with(".PRS")) return Kind::PersonData;
    if (upper.ends_with(".ALL")) return Kind::Other;
    return Kind::Category;
}

}  // namespace

namespace {

std::string Copies(size_t n) {
    return std::to_string(n) + (n == 1 ? " copy" : " copies");
}

// --prune: the copies kept more than `keepDays` days ago go, and their lines with them; the newest
// copy of each file stays, however old.
int Prune(Run& r, const std::vector<Found>& copies, const BackupPlace& place, const std::string& cutoff,
          bool dryRun) {
    std::vector<KeptCopy> listed;
    for (const Found& f : copies) listed.push_back(f.copy);
    const std::vector<size_t> chosen = CopiesToPrune(listed, cutoff);
    long long bytes = 0;
    for (size_t i : chosen) bytes += copies[i].copy.size;
    const std::string since = TimeOf(cutoff);
    const std::string verb = dryRun ? "would remove " : "removed ";
    if (dryRun) {
        for (size_t i : chosen) r.out << verb << HostText(copies[i].shown) << "\n";
    } else {
        // Folder by folder, each under its own lock.
        std::vector<std::string> folders;
        for (size_t i : chosen)
            if (std::find(folders.begin(), folders.end(), copies[i].folder) == folders.end())
                folders.push_back(copies[i].folder);
        for (const std::string& folder : folders) {
            std::vector<std::string> names, removed;
            std::map<std::string, const Found*> byName;
            for (size_t i : chosen)
                if (copies[i].folder == folder) {
                    names.push_back(copies[i].copy.name);
                    byName[copies[i].copy.name] = &copies[i];
                }
            std::string problem;
            const bool ok = RemoveKeptCopies(BackupPlace(folder, place.tree), names, removed, problem);
            for (const std::string& n : removed) r.out << verb << HostText(byName[n]->shown) << "\n";
            if (!ok) {
                Says(r, HostText(problem));
                return StatusWrong;
            }
        }
    }
    const size_t stay = copies.size() - chosen.size();
    r.out << verb << Copies(chosen.size()) << " (" << std::to_string(bytes) << " bytes) kept before " << since
          << "; " << Copies(stay) << (stay == 1 ? " stays" : " stay")
          << ", the newest of each file among them" << (dryRun ? " (--dry-run: nothing was removed)" : "")
          << "\n";
    return StatusGood;
}

struct BackupsArguments {
    bool json = false, prune = false, dryRun = false;
    std::string name, keepDays;
};

// The arguments after "backups"; false, with the status set, where they are not usable.
bool ReadBackupsArguments(Run& r, const std::vector<std::string>& args, BackupsArguments& a, int& status) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            a.json = true;
        } else if (args[i] == "--prune") {
            a.prune = true;
        } else if (args[i] == "--dry-run") {
            a.dryRun = true;
        } else if (args[i] == "--keep-days") {
            if (i + 1 >= args.size()) {
                status = UsageError(r, "--keep-days needs a number of days, such as 365");
                return false;
            }
            a.keepDays = args[++i];
        } else if (a.name.empty() && !args[i].starts_with("-")) {
            a.name = args[i];
        } else {
            status = UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
            return false;
        }
    }
    constexpr size_t MostDayDigits = 5;  // some 270 years
    if (a.prune && (a.keepDays.empty() || a.json))
        status = UsageError(r, "--prune needs --keep-days DAYS and lists in words only (no --json)");
    else if (!a.prune && (!a.keepDays.empty() || a.dryRun))
        status = UsageError(r, std::string(a.dryRun ? "--dry-run" : "--keep-days") + " goes with --prune");
    else if (a.prune && (!AllDigits(a.keepDays) || a.keepDays.size() > MostDayDigits))
        status = UsageError(r, "--keep-days takes a whole number of days from 0 to 99999, not \"" +
                                   HostText(a.keepDays) + "\"");
    else
        return true;
    return false;
}

void ListAsJson(Run& r, const std::vector<std::string>& folders, const std::vector<Found>& copies) {
    std::string o = "{\"folder\": " + JsonString(HostText(folders[0])) + ", \"copies\": [";
    for (size_t i = 0; i < copies.size(); ++i) {
        const KeptCopy& c = copies[i].copy;
        o += std::string(i ? "," : "") + "\n  {\"copy\": " + JsonString(HostText(copies[i].shown)) +
             ", \"file\": " + JsonString(HostText(c.file)) + ", \"stamp\": " + JsonString(c.stamp) +
             ", \"bytes\": " + std::to_string(c.size) +
             ", \"kept_by\": " + (c.why.empty() ? "null" : JsonString(HostText(c.why))) + "}";
    }
    r.out << o << (copies.empty() ? "]}\n" : "\n]}\n");
}

void ListInWords(Run& r, const std::vector<std::string>& folders, const std::string& name,
                 const std::vector<Found>& copies) {
    if (copies.empty()) {
        r.out << "no copies" << (name.empty() ? "" : " of " + HostText(name)) << " kept in "
              << FoldersText(folders) << "\n";
        return;
    }
    r.out << "copies kept in " << FoldersText(folders) << ", newest first:\n";
    for (const Found& f : copies) {
        const KeptCopy& c = f.copy;
        const std::string by = c.why.empty()                             ? "-"
                               : c.why == "import" || c.why == "restore" ? c.why
                                                                         : "option " + c.why;
        r.out << Padded(TimeOf(c.stamp), 19) << "  " << Padded(HostText(c.file), 12) << " "
              << std::string(
                     std::max<size_t>(std::to_string(c.size).size(), 7) - std::to_string(c.size).size(), ' ')
              << std::to_string(c.size) << " bytes  " << Padded(by, 10) << "  " << HostText(f.shown) << "\n";
    }
}

// The arguments after "restore", and the file they name (upper-cased) with its kind; false, with
// the status set, where they name no file of the data set.
bool ReadRestoreArguments(Run& r, const std::vector<std::string>& args, std::string& name, std::string& at,
                          int& status) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--at") {
            if (i + 1 >= args.size()) {
                status = UsageError(r, "--at needs a stamp, such as 2026-12-20T183005");
                return false;
            }
            at = args[++i];
        } else if (name.empty() && !args[i].starts_with("-")) {
            name = args[i];
        } else {
            status = UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
            return false;
        }
    }
    if (!name.empty()) return true;
    status = UsageError(r, "restore needs a NAME, such as DIETPRS.PRS (nutrona-util backups lists them)");
    return false;
}

bool NamesDataSetFile(Run& r, const std::string& name, const std::string& upper, int& status) {
    const size_t dot = upper.rfind('.');
    if (!IsPlainFileName(upper) || dot == std::string::npos ||
        !(upper == ConfigFileName || upper.ends_with(".PRS") || upper.ends_with(".ALL") ||
          upper.ends_with(".DAT"))) {
        status = UsageError(r, "\"" + HostText(name) +
                                   "\" is not a file of the data set (NU2-FIG.CNF, DIETPRS.PRS, " +
                                   "NAME.PRS, NAME.ALL, CATTY.DAT or NAME.DAT)");
        return false;
    }
    const Kind kind = KindOf(upper);
    // A directory record holds a data file's or category file's stem in 8 characters: a longer
    // name, or one the screens would refuse to open or delete, is no file of the data set.
    const std::string stem = upper.substr(0, dot);
    if ((kind == Kind::PersonData || kind == Kind::Other || kind == Kind::Category) &&
        (stem.size() > DataFileNameWidth ||
         !(kind == Kind::Category ? IsUsableFoodStem(stem) : IsUsableDataFileName(stem)))) {
        status =
            UsageError(r, "\"" + HostText(name) + "\" is no file a directory of the data set can name (" +
                              std::to_string(DataFileNameWidth) +
                              " characters at most before the extension, not DIETPRS or CATTY)");
        return false;
    }
    return true;
}

// The newest copy of the file, or the one kept at `at`; nullptr (said) where there is none.
const Found* ChosenCopy(Run& r, const std::vector<Found>& copies, const std::vector<std::string>& folders,
                        const std::string& name, const std::string& upper, const std::string& at) {
    for (const Found& f : copies)
        if (Upper(f.copy.file) == upper && (at.empty() || f.copy.stamp == at)) return &f;  // newest first
    Says(r, "no copy of " + HostText(name) + (at.empty() ? "" : " kept at " + HostText(at)) + " in " +
                FoldersText(folders) + " (nutrona-util backups " + HostText(name) +
                " lists them); nothing was changed");
    return nullptr;
}

// A copy that would not be taken as a file of its kind is not put back.
bool CopyUsable(Run& r, Kind kind, const std::string& bytes, const std::string& shown, const Found& chosen,
                const std::string& upper) {
    Findings wrong;
    if (kind == Kind::Config) wrong = ValidateConfig(bytes, shown);
    if (kind == Kind::Personnel) wrong = ValidatePersonnel(bytes, shown);
    if (kind == Kind::Food) wrong = ValidateFood(bytes, shown);
    if (kind == Kind::PersonData) wrong = ValidatePersonData(bytes, shown);
    if (FirstRefusal(wrong) == Refusal::None) return true;
    for (const Finding& f : wrong)
        if (f.refusal != Refusal::None) r.err << FindingLine(f) << "\n";
    Says(r, "the copy " + HostText(chosen.shown) + " is not a usable " + HostText(upper) +
                "; nothing was changed");
    return false;
}

// The replace keeps the owner, group and mode of the file it replaces; a file that is gone takes
// those of the folder's other data files: the host path of the one to take them from, or "".
std::string ModelFile(Files& files, Kind kind, const std::string& dosFolder, const std::string& upper) {
    const std::string directory = kind == Kind::Config                           ? ""
                                  : kind == Kind::Food || kind == Kind::Category ? FoodDirectoryFileName
                                                                                 : PersonnelFileName;
    if (!directory.empty() && upper != directory && files.TestOpen(dosFolder + directory).ok())
        return files.HostPath(dosFolder + directory);
    std::vector<DirEntry> entries;
    uint64_t freeBytes = 0;
    if (files.List(dosFolder + "*" + upper.substr(upper.rfind('.')), entries, freeBytes).ok())
        for (const DirEntry& e : entries)
            if (!e.isDirectory && Upper(e.name) != upper) return files.HostPath(dosFolder + e.name);
    return "";
}

// What restoring writes over: the file there now (`old`, and whether there is one), and the name
// of the copy kept of it first.
struct Target {
    std::string dosPath, shown, old, keptAs;
    bool replaces = false;
};

// False (said) where the file there cannot be read or kept, or already holds the copy (`status`
// says which).
bool KeepWhatIsThere(Run& r, Files& files, const BackupPlace& place, Clock& clock, const std::string& bytes,
                     const Found& chosen, Target& t, int& status) {
    status = StatusWrong;
    FileResult there = files.ReadWhole(t.dosPath, t.old);
    t.replaces = there.ok();
    if (!t.replaces && there.error != doserr::FileNotFound) {
        Says(r, "cannot read " + t.shown + ": " + DosErrorName(there.error) +
                    (there.detail.empty() ? "" : " (" + there.detail + ")") + "; nothing was changed");
        return false;
    }
    if (t.replaces && t.old == bytes) {
        r.out << t.shown << " already holds the copy " << HostText(chosen.shown) << "; nothing was changed\n";
        status = StatusGood;
        return false;
    }
    if (!t.replaces) return true;
    const std::string host = files.HostPath(t.dosPath);
    std::string problem;
    if (StoreBackup(place, host.substr(host.rfind('/') + 1) + "." + BackupStamp(clock.Now()), "restore",
                    t.old, t.keptAs, problem))
        return true;
    Says(r, "no backup could be kept of " + t.shown + ": " + HostText(problem) + "; nothing was changed");
    return false;
}

// Over the very bytes read and kept, or where there was none, only onto no file: a save of another
// copy since then is refused, not undone.
bool PutBack(Run& r, Files& files, const std::string& bytes, const std::string& folder, const Target& t) {
    FileResult w = t.replaces ? files.ReplaceWhole(t.dosPath, bytes, std::string::npos, &t.old)
                              : files.CreateWhole(t.dosPath, bytes);
    if (w.hostErrno == ESTALE || (!t.replaces && w.hostErrno == EEXIST)) {
        Says(r, t.shown + (t.replaces ? " was changed" : " was made") +
                    " by another program since it was read; nothing was changed" +
                    (t.keptAs.empty()
                         ? ""
                         : " (the copy kept of it stays, as " + HostText(folder + "/" + t.keptAs) + ")"));
        return false;
    }
    if (w.ok()) return true;
    Says(r, "could not write " + t.shown + ": " + DosErrorName(w.error) +
                (w.hostErrno ? std::string(" (") + std::strerror(w.hostErrno) + ")" : std::string()) +
                (w.detail.empty() ? "" : " " + w.detail) + "; nothing was changed");
    return false;
}

}  // namespace

int BackupsCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                   const std::vector<std::string>& args) {
    BackupsArguments a;
    int status = 0;
    if (!ReadBackupsArguments(r, args, a, status)) return status;
    const std::vector<std::string> folders = BackupFoldersOf(settings, files);
    if (folders.empty()) {
        Says(r, "backups are off (BackupFolder = none in NUTRUTIL.INI): no copies are kept");
        return StatusWrong;
    }
    std::vector<Found> all, copies;
    if (!Listed(r, folders, BackupPlaceOf(settings, files), all)) return StatusWrong;
    for (const Found& f : all)
        if (a.name.empty() || Names(a.name, f.copy)) copies.push_back(f);
    if (a.prune)
        return Prune(r, copies, BackupPlaceOf(settings, files),
                     StampDaysBefore(BackupStamp(clock.Now()), std::stol(a.keepDays)), a.dryRun);
    if (a.json)
        ListAsJson(r, folders, copies);
    else
        ListInWords(r, folders, a.name, copies);
    return StatusGood;
}

int RestoreCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                   const std::vector<std::string>& args) {
    std::string name, at;
    int status = 0;
    if (!ReadRestoreArguments(r, args, name, at, status)) return status;
    const std::string upper = Upper(name);
    if (!NamesDataSetFile(r, name, upper, status)) return status;
    const Kind kind = KindOf(upper);
    const std::vector<std::string> folders = BackupFoldersOf(settings, files);
    if (folders.empty()) {
        Says(r, "backups are off (BackupFolder = none in NUTRUTIL.INI): there is nothing to restore from");
        return StatusWrong;
    }
    const BackupPlace place = BackupPlaceOf(settings, files);
    std::vector<Found> copies;
    if (!Listed(r, folders, place, copies)) return StatusWrong;
    const Found* chosen = ChosenCopy(r, copies, folders, name, upper, at);
    if (!chosen) return StatusWrong;
    std::string bytes, problem;
    if (!ReadKeptCopy(chosen->folder, chosen->copy.name, Files::MaxFileBytes, bytes, problem)) {
        Says(r, "cannot read the copy: " + HostText(problem) + "; nothing was changed");
        return StatusWrong;
    }

    // Where it goes: the configuration names the people and food folders.
    DataSet d(files);
    std::string dosFolder;
    if (kind != Kind::Config) {
        if (!Needs(r, d, [&] { return d.ReadConfiguration(); })) return StatusWrong;
        dosFolder = kind == Kind::Food || kind == Kind::Category ? d.FoodPath() : d.PeoplePath();
    }
    Target t;
    t.dosPath = dosFolder + upper;
    t.shown = FileText(t.dosPath);
    if (!CopyUsable(r, kind, bytes, t.shown, *chosen, upper)) return StatusWrong;
    if (!KeepWhatIsThere(r, files, place, clock, bytes, *chosen, t, status)) return status;
    const std::string model = t.replaces ? "" : ModelFile(files, kind, dosFolder, upper);
    const std::string& folder = folders[0];
    if (!PutBack(r, files, bytes, folder, t)) return StatusWrong;
    if (!model.empty() && !TakeOwnerAndModeOf(model, files.HostPath(t.dosPath), problem))
        Says(r, "restored, but the owner and mode of " + HostText(model) +
                    " could not be given to it: " + HostText(problem));
    r.out << "restored " << t.shown << " (" << HostText(files.HostPath(t.dosPath)) << ") from "
          << HostText(chosen->folder + "/" + chosen->copy.name)
          << (t.replaces ? "; the file it replaced is kept as " + HostText(folder + "/" + t.keptAs)
                         : "; there was no file to replace")
          << "\n";
    return StatusGood;
}

}  // namespace nu
