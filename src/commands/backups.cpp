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

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// NAME as a file name (ANNS.PRS) or a stem (ANNS: every file of that stem).
bool Names(const std::string& name, const KeptCopy& c) {
    const std::string want = Upper(name), file = Upper(c.file);
    return file == want || file.substr(0, file.rfind('.')) == want;
}

// 2026-12-20T183005 as 2026-12-20 18:30:05.
std::string TimeOf(const std::string& stamp) {
    return stamp.substr(0, 10) + " " + stamp.substr(11, 2) + ":" + stamp.substr(13, 2) + ":" +
           stamp.substr(15, 2) + (stamp.size() > 17 ? " (" + stamp.substr(18) + ")" : "");
}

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

}  // namespace

int BackupsCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                   const std::vector<std::string>& args) {
    bool json = false, prune = false, dryRun = false;
    std::string name, keepDays;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--json") {
            json = true;
        } else if (args[i] == "--prune") {
            prune = true;
        } else if (args[i] == "--dry-run") {
            dryRun = true;
        } else if (args[i] == "--keep-days") {
            if (i + 1 >= args.size()) return UsageError(r, "--keep-days needs a number of days, such as 365");
            keepDays = args[++i];
        } else if (name.empty() && !args[i].starts_with("-")) {
            name = args[i];
        } else {
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
        }
    }
    constexpr size_t MostDayDigits = 5;  // some 270 years
    if (prune && (keepDays.empty() || json))
        return UsageError(r, "--prune needs --keep-days DAYS and lists in words only (no --json)");
    if (!prune && (!keepDays.empty() || dryRun))
        return UsageError(r, std::string(dryRun ? "--dry-run" : "--keep-days") + " goes with --prune");
    if (prune && (!AllDigits(keepDays) || keepDays.size() > MostDayDigits))
        return UsageError(r, "--keep-days takes a whole number of days from 0 to 99999, not \"" +
                                 HostText(keepDays) + "\"");
    const std::vector<std::string> folders = BackupFoldersOf(settings, files);
    if (folders.empty()) {
        Says(r, "backups are off (BackupFolder = none in NUTRUTIL.INI): no copies are kept");
        return StatusWrong;
    }
    std::vector<Found> all, copies;
    if (!Listed(r, folders, BackupPlaceOf(settings, files), all)) return StatusWrong;
    for (const Found& f : all)
        if (name.empty() || Names(name, f.copy)) copies.push_back(f);
    if (prune)
        return Prune(r, copies, BackupPlaceOf(settings, files),
                     StampDaysBefore(BackupStamp(clock.Now()), std::stol(keepDays)), dryRun);
    if (json) {
        std::string o = "{\"folder\": " + JsonString(HostText(folders[0])) + ", \"copies\": [";
        for (size_t i = 0; i < copies.size(); ++i) {
            const KeptCopy& c = copies[i].copy;
            o += std::string(i ? "," : "") + "\n  {\"copy\": " + JsonString(HostText(copies[i].shown)) +
                 ", \"file\": " + JsonString(HostText(c.file)) + ", \"stamp\": " + JsonString(c.stamp) +
                 ", \"bytes\": " + std::to_string(c.size) +
                 ", \"kept_by\": " + (c.why.empty() ? "null" : JsonString(HostText(c.why))) + "}";
        }
        r.out << o << (copies.empty() ? "]}\n" : "\n]}\n");
        return StatusGood;
    }
    if (copies.empty()) {
        r.out << "no copies" << (name.empty() ? "" : " of " + HostText(name)) << " kept in "
              << FoldersText(folders) << "\n";
        return StatusGood;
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
    return StatusGood;
}

int RestoreCommand(Run& r, Files& files, const Settings& settings, Clock& clock,
                   const std::vector<std::string>& args) {
    std::string name, at;
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--at") {
            if (i + 1 >= args.size()) return UsageError(r, "--at needs a stamp, such as 2026-12-20T183005");
            at = args[++i];
        } else if (name.empty() && !args[i].starts_with("-")) {
            name = args[i];
        } else {
            return UsageError(r, "unknown argument \"" + HostText(args[i]) + "\"");
        }
    }
    if (name.empty())
        return UsageError(r, "restore needs a NAME, such as DIETPRS.PRS (nutrona-util backups lists them)");
    const std::string upper = Upper(name);
    const size_t dot = upper.rfind('.');
    if (!IsPlainFileName(upper) || dot == std::string::npos ||
        !(upper == ConfigFileName || upper.ends_with(".PRS") || upper.ends_with(".ALL") ||
          upper.ends_with(".DAT")))
        return UsageError(r, "\"" + HostText(name) +
                                 "\" is not a file of the data set (NU2-FIG.CNF, DIETPRS.PRS, " +
                                 "NAME.PRS, NAME.ALL, CATTY.DAT or NAME.DAT)");
    const Kind kind = KindOf(upper);
    // A directory record holds a data file's or category file's stem in 8 characters: a longer
    // name, or one the screens would refuse to open or delete, is no file of the data set.
    const std::string stem = upper.substr(0, dot);
    if ((kind == Kind::PersonData || kind == Kind::Other || kind == Kind::Category) &&
        (stem.size() > DataFileNameWidth ||
         !(kind == Kind::Category ? IsUsableFoodStem(stem) : IsUsableDataFileName(stem))))
        return UsageError(r, "\"" + HostText(name) + "\" is no file a directory of the data set can name (" +
                                 std::to_string(DataFileNameWidth) +
                                 " characters at most before the extension, not DIETPRS or CATTY)");
    const std::vector<std::string> folders = BackupFoldersOf(settings, files);
    if (folders.empty()) {
        Says(r, "backups are off (BackupFolder = none in NUTRUTIL.INI): there is nothing to restore from");
        return StatusWrong;
    }
    const std::string& folder = folders[0];
    const BackupPlace place = BackupPlaceOf(settings, files);
    std::vector<Found> copies;
    if (!Listed(r, folders, place, copies)) return StatusWrong;
    const Found* chosen = nullptr;
    for (const Found& f : copies)
        if (Upper(f.copy.file) == upper && (at.empty() || f.copy.stamp == at)) {
            chosen = &f;
            break;  // newest first
        }
    if (!chosen) {
        Says(r, "no copy of " + HostText(name) + (at.empty() ? "" : " kept at " + HostText(at)) + " in " +
                    FoldersText(folders) + " (nutrona-util backups " + HostText(name) +
                    " lists them); nothing was changed");
        return StatusWrong;
    }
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
    const std::string dosPath = dosFolder + upper;
    const std::string shown = FileText(dosPath);
    // A copy that would not be taken as a file of its kind is not put back.
    Findings wrong;
    if (kind == Kind::Config) wrong = ValidateConfig(bytes, shown);
    if (kind == Kind::Personnel) wrong = ValidatePersonnel(bytes, shown);
    if (kind == Kind::Food) wrong = ValidateFood(bytes, shown);
    if (kind == Kind::PersonData) wrong = ValidatePersonData(bytes, shown);
    if (FirstRefusal(wrong) != Refusal::None) {
        for (const Finding& f : wrong)
            if (f.refusal != Refusal::None) r.err << FindingLine(f) << "\n";
        Says(r, "the copy " + HostText(chosen->shown) + " is not a usable " + HostText(upper) +
                    "; nothing was changed");
        return StatusWrong;
    }

    std::string old;
    FileResult there = files.ReadWhole(dosPath, old);
    const bool replaces = there.ok();
    if (!replaces && there.error != doserr::FileNotFound) {
        Says(r, "cannot read " + shown + ": " + DosErrorName(there.error) +
                    (there.detail.empty() ? "" : " (" + there.detail + ")") + "; nothing was changed");
        return StatusWrong;
    }
    if (replaces && old == bytes) {
        r.out << shown << " already holds the copy " << HostText(chosen->shown) << "; nothing was changed\n";
        return StatusGood;
    }
    std::string keptAs;
    if (replaces) {
        const std::string host = files.HostPath(dosPath);
        if (!StoreBackup(place, host.substr(host.rfind('/') + 1) + "." + BackupStamp(clock.Now()), "restore",
                         old, keptAs, problem)) {
            Says(r,
                 "no backup could be kept of " + shown + ": " + HostText(problem) + "; nothing was changed");
            return StatusWrong;
        }
    }
    // The replace keeps the owner, group and mode of the file it replaces; a file that is gone
    // takes those of the folder's other data files.
    std::string model;
    if (!replaces) {
        const std::string directory = kind == Kind::Config                           ? ""
                                      : kind == Kind::Food || kind == Kind::Category ? FoodDirectoryFileName
                                                                                     : PersonnelFileName;
        if (!directory.empty() && upper != directory && files.TestOpen(dosFolder + directory).ok()) {
            model = files.HostPath(dosFolder + directory);
        } else {
            std::vector<DirEntry> entries;
            uint64_t freeBytes = 0;
            if (files.List(dosFolder + "*" + upper.substr(dot), entries, freeBytes).ok())
                for (const DirEntry& e : entries)
                    if (!e.isDirectory && Upper(e.name) != upper) {
                        model = files.HostPath(dosFolder + e.name);
                        break;
                    }
        }
    }
    // Over the very bytes read and kept above, or where there was none, only onto no file: a save
    // of another copy since then is refused, not undone.
    FileResult w = replaces ? files.ReplaceWhole(dosPath, bytes, std::string::npos, &old)
                            : files.CreateWhole(dosPath, bytes);
    if (w.hostErrno == ESTALE || (!replaces && w.hostErrno == EEXIST)) {
        Says(r, shown + (replaces ? " was changed" : " was made") +
                    " by another program since it was read; nothing was changed" +
                    (keptAs.empty()
                         ? ""
                         : " (the copy kept of it stays, as " + HostText(folder + "/" + keptAs) + ")"));
        return StatusWrong;
    }
    if (!w.ok()) {
        Says(r, "could not write " + shown + ": " + DosErrorName(w.error) +
                    (w.hostErrno ? std::string(" (") + std::strerror(w.hostErrno) + ")" : std::string()) +
                    (w.detail.empty() ? "" : " " + w.detail) + "; nothing was changed");
        return StatusWrong;
    }
    if (!model.empty() && !TakeOwnerAndModeOf(model, files.HostPath(dosPath), problem))
        Says(r, "restored, but the owner and mode of " + HostText(model) +
                    " could not be given to it: " + HostText(problem));
    r.out << "restored " << shown << " (" << HostText(files.HostPath(dosPath)) << ") from "
          << HostText(chosen->folder + "/" + chosen->copy.name)
          << (replaces ? "; the file it replaced is kept as " + HostText(folder + "/" + keptAs)
                       : "; there was no file to replace")
          << "\n";
    return StatusGood;
}

}  // namespace nu
