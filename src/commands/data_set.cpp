#include "commands/data_set.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>

#include "commands/output.h"
#include "files/food.h"
#include "files/person_data.h"
#include "files/records.h"
#include "text.h"

namespace nu {

namespace {

// The configuration is looked for only in the folder the program starts in; a copy's other files
// are found through it, so a run from elsewhere sees none of them.
constexpr const char* NoConfigurationWaysOn =
    ": the configuration is looked for only in the folder the program is started in. To use a copy "
    "of the suite's files, start in the folder that holds its NU2-FIG.CNF; for a new, empty set, run "
    "nutrona-util init here. Until then the screens offer only options 1, 4 and 9";

std::string Reason(const FileResult& r) {
    if (!r.detail.empty()) return r.detail;
    return r.hostErrno != 0 ? std::string(std::strerror(r.hostErrno)) : DosErrorName(r.error);
}

std::string WhoIs(const PersonnelRecord& r) {
    return FileText(TrimRight(r.firstName) + " " + TrimRight(r.lastName));
}

}  // namespace

std::string DataSet::PeopleFile(const std::string& name) const {
    return FileText(peoplePath_ + name);
}

std::string DataSet::FoodFile(const std::string& name) const {
    return FileText(foodPath_ + name);
}

void DataSet::ReadAll() {
    if (ReadConfiguration()) {
        const bool directory = ReadPersonnel();
        CheckPeopleFiles(directory);
        if (ReadFood()) CheckFoodFiles();
    }
    CheckCaseTwins();
}

bool DataSet::ListIn(const std::string& dosFolder, const std::string& pattern,
                     std::vector<DirEntry>& entries) {
    entries.clear();
    uint64_t freeBytes = 0;
    // One listing answers for every pattern only where the folder ends the path (List takes what
    // follows its last separator as the pattern) and nothing was left out for the list's bound.
    const bool folderEnds = dosFolder.empty() || IsDosSeparator(dosFolder.back());
    if (!folderEnds) return files_.List(dosFolder + pattern, entries, freeBytes).ok();
    auto [it, first] = listings_.try_emplace(dosFolder);
    Listing& all = it->second;
    if (first) all.ok = files_.List(dosFolder + "*.*", all.entries, freeBytes).ok();
    if (all.entries.size() >= Files::MaxListEntries)
        return files_.List(dosFolder + pattern, entries, freeBytes).ok();
    if (!all.ok) return false;
    for (const DirEntry& e : all.entries)
        if (WildcardMatch(pattern, e.name)) entries.push_back(e);
    return !entries.empty();  // List finds nothing as a failure too
}

bool DataSet::IsFolder(const std::string& dosPath) {
    std::vector<DirEntry> entries;
    uint64_t freeBytes = 0;
    if (!files_.List(dosPath, entries, freeBytes).ok()) return false;
    for (const DirEntry& e : entries)
        if (e.isDirectory) return true;
    return false;
}

DataSet::Fetched DataSet::Fetch(const std::string& dosPath, std::string& bytes, FileReport& report) {
    bytes.clear();
    // One bounded read of the whole file, which refuses what the screens' test before an opening
    // refuses, with the same numbers: nothing is opened for writing, so nothing can be created or
    // changed.
    FileResult r = files_.ReadWhole(dosPath, bytes);
    if (r.ok()) {
        report.found = true;
        return Fetched::Read;
    }
    bytes.clear();
    // The screens look for a file and find none where a folder stands under its name.
    if (r.error == doserr::FileNotFound) return IsFolder(dosPath) ? Fetched::IsFolder : Fetched::Missing;
    if (r.error == doserr::PathNotFound) return Fetched::FolderMissing;
    report.found = report.unread = true;
    Find(report.file, 0, "cannot be read: " + Reason(r), Refusal::Unreadable);
    return Fetched::Unreadable;
}

bool DataSet::Fetch(const std::string& dosFolder, const std::string& name, std::string& bytes,
                    FileReport& report, const std::string& missing) {
    return Fetch(dosFolder, name, bytes, report, [&] { return missing; });
}

bool DataSet::Fetch(const std::string& dosFolder, const std::string& name, std::string& bytes,
                    FileReport& report, const std::function<std::string()>& missing) {
    const Fetched got = Fetch(dosFolder + name, bytes, report);
    // Only a finding names the folder: finding its host name walks the disk.
    const std::string folder = got == Fetched::Read ? "" : HostText(files_.HostPath(dosFolder));
    if (got == Fetched::Missing)
        Find(report.file, 0, "not found in " + folder + missing(), Refusal::NotFound);
    if (got == Fetched::IsFolder)
        Find(report.file, 0, "is a folder in " + folder + ", not a file" + missing(), Refusal::NotFound);
    if (got == Fetched::FolderMissing)
        Find(report.file, 0, "not found: the folder " + folder + " does not exist", Refusal::NotFound);
    if (got != Fetched::Read) files.push_back(report);
    return got == Fetched::Read;
}

bool DataSet::Found(const Findings& more) {
    findings.insert(findings.end(), more.begin(), more.end());
    return FirstRefusal(more) == Refusal::None;
}

Place DataSet::PlaceOf(const std::string& what, const std::string& dosPath, const std::string& probe) {
    Place p{what, FileText(dosPath), HostText(files_.HostPath(dosPath)), true};
    // A file looked for in a folder that is not there is a missing path, not a missing file.
    const FileResult r = files_.TestOpen(dosPath + probe);
    p.tooLong = r.hostErrno == ENAMETOOLONG;
    p.exists = r.error != doserr::PathNotFound && !p.tooLong;
    return p;
}

bool DataSet::ReadConfiguration() {
    const std::string name = ConfigFileName;
    FileReport report;
    report.file = name;
    places.push_back(PlaceOf("configuration", "", ConfigFileName));
    std::string bytes;
    if (!Fetch("", name, bytes, report, NoConfigurationWaysOn)) return false;

    config = DecodeConfigFile(bytes);
    report.records = RecordsInBytes(bytes, ConfigRecordLength);
    report.version = FileText(TrimRight(config.versionText));
    report.compatible = config.compatible ? 1 : 0;
    files.push_back(report);
    Found(ValidateConfig(bytes, name));
    if (!config.Usable()) return false;

    peoplePath_ = config.values.peoplePath;
    foodPath_ = config.values.foodPath;
    places.push_back(PlaceOf("food path", foodPath_, FoodDirectoryFileName));
    places.push_back(PlaceOf("people path", peoplePath_, PersonnelFileName));
    return true;
}

bool DataSet::ReadPersonnel() {
    const std::string name = PeopleFile(PersonnelFileName);
    FileReport report;
    report.file = name;
    std::string bytes;
    if (!Fetch(peoplePath_, PersonnelFileName, bytes, report,
               ": the screens say \"" + std::string(CannotOpenPersonnelMessage) + "\""))
        return false;

    const PersonnelHeader header = DecodePersonnelHeader(PersonnelRecordOfFile(bytes, 1));
    report.records = PersonnelRecordsIn(bytes.size());
    report.version = FileText(TrimRight(header.versionText));
    report.compatible = VersionCompatible(header.versionText) ? 1 : 0;
    report.count = header.recordCount;
    report.entry = "person";
    report.entries = "people";
    files.push_back(report);
    const bool usable = Found(ValidatePersonnel(bytes, name));
    if (!usable) return false;
    for (int k = 2; k <= header.recordCount; ++k)
        people.push_back({k, DecodePersonnelRecord(PersonnelRecordOfFile(bytes, k))});
    // A count below 1 lists nobody: there is no directory to export, or to tell left-over files by.
    return header.recordCount >= 1;
}

bool DataSet::ReadPersonData(const std::string& stem, std::string& bytes, const std::string& namedBy) {
    return ReadPersonData(stem, bytes, [&] { return namedBy; });
}

bool DataSet::ReadPersonData(const std::string& stem, std::string& bytes,
                             const std::function<std::string()>& namedBy) {
    const std::string name = PeopleFile(stem + ".PRS");
    FileReport report;
    report.file = name;
    if (!Fetch(peoplePath_, stem + ".PRS", bytes, report, namedBy)) return false;
    report.records = RecordsInBytes(bytes, DayRecordLength);
    if (report.records >= VersionRecordNumber) {
        const std::string version =
            DataFileVersionText(RecordOfFile(bytes, VersionRecordNumber, DayRecordLength));
        report.version = FileText(TrimRight(version));
        report.compatible = VersionCompatible(version) ? 1 : 0;
    }
    files.push_back(report);
    return Found(ValidatePersonData(bytes, name));
}

void DataSet::CheckPeopleFiles(bool directoryUsable) {
    const std::string directory = PeopleFile(PersonnelFileName);
    std::map<std::string, int> namedBy;  // data file name in upper case -> first record naming it
    std::string bytes;                   // one buffer for every data file, grown once
    for (const PersonEntry& p : people) {
        const std::string stem = TrimRight(p.record.dataFileName);
        if (stem.empty() || !IsUsableDataFileName(stem)) continue;
        // Existing names match without regard to case, so ann and ANN are the same file.
        auto [it, first] = namedBy.emplace(AsciiUpper(stem), p.number);
        if (!first) {
            Find(directory, p.number,
                 WhoIs(p.record) + " names the same data file " + FileText(stem) + ".PRS as record " +
                     std::to_string(it->second) +
                     ": they share its days, and option 2 deletes it only with the last of them");
            continue;
        }
        ReadPersonData(stem, bytes, [&] {
            return "; record " + std::to_string(p.number) + " of " + directory + " (" + WhoIs(p.record) +
                   ") names it";
        });
    }
    // A directory that cannot be read names nobody: every data file would look left over.
    if (!directoryUsable) return;
    const std::string defaultStem = TrimRight(config.values.defaultDataFile);
    const std::string defaultWho =
        TrimRight(config.values.defaultFirstName) + " " + TrimRight(config.values.defaultLastName);
    // A person is known by name: a data file name the entry no longer shares is another finding.
    const bool listed = std::any_of(people.begin(), people.end(), [&](const PersonEntry& p) {
        return TrimRight(p.record.firstName) + " " + TrimRight(p.record.lastName) == defaultWho;
    });
    const bool noDefault = defaultStem.empty() && defaultWho == " ";
    if (!listed && !noDefault && (defaultStem.empty() || IsUsableDataFileName(defaultStem)))
        Find(ConfigFileName, 1,
             "the default person " + FileText(TrimRight(defaultWho)) + " (data file \"" +
                 FileText(defaultStem) + "\"" + ") is not listed in " + directory +
                 "; the suite starts with a person nobody can choose (option 8 chooses one)");
    std::vector<DirEntry> entries;
    if (!ListIn(peoplePath_, "*.PRS", entries)) return;
    for (const DirEntry& e : entries) {
        const std::string upper = AsciiUpper(e.name);
        if (e.isDirectory || upper == PersonnelFileName || upper.size() < 4) continue;
        if (namedBy.count(upper.substr(0, upper.size() - 4))) continue;
        Find(FileText(peoplePath_) + HostText(e.name), 0,
             "no entry of the personnel directory names this data file");
    }
}

bool DataSet::ReadFood() {
    const std::string name = FoodFile(FoodDirectoryFileName);
    FileReport report;
    report.file = name;
    std::string bytes;
    if (!Fetch(foodPath_, FoodDirectoryFileName, bytes, report,
               ": the screens say \"" + std::string(CannotOpenFoodMessage) + "\""))
        return false;

    const FoodHeader header = DecodeFoodHeader(RecordOfFile(bytes, 1, FoodRecordLength));
    report.records = RecordsInBytes(bytes, FoodRecordLength);
    report.version = FileText(TrimRight(header.versionText));
    report.compatible = VersionCompatible(header.versionText) ? 1 : 0;
    report.count = header.recordCount;
    report.entry = "category";
    report.entries = "categories";
    files.push_back(report);
    if (!Found(ValidateFood(bytes, name)) || header.recordCount < 1) return false;
    for (long k = 2; k <= header.recordCount; ++k)
        food.push_back(DecodeFoodRecord(RecordOfFile(bytes, k, FoodRecordLength)));
    return true;
}

void DataSet::CheckFoodFiles() {
    const std::string directory = FoodFile(FoodDirectoryFileName);
    const std::string folder = HostText(files_.HostPath(foodPath_));
    std::map<std::string, long> namedBy;
    for (size_t i = 0; i < food.size(); ++i) {
        const long k = static_cast<long>(i) + 2;
        const std::string stem = TrimRight(food[i].fileStem);
        const std::string who = FileText(TrimRight(food[i].categoryName));
        if (!IsUsableFoodStem(stem)) continue;
        auto [it, first] = namedBy.emplace(AsciiUpper(stem), k);
        if (!first) {
            Find(directory, k,
                 who + " names the same category file " + FileText(stem) + ".DAT as record " +
                     std::to_string(it->second) +
                     ": they share its foods, and option 3 deletes it only with the last of them");
            continue;
        }
        // The contents belong to the suite's other programs: only whether the file is there.
        FileReport report;
        report.file = FoodFile(stem + ".DAT");
        const std::string dosPath = foodPath_ + stem + ".DAT";
        FileResult r = files_.TestOpen(dosPath);
        const bool missing = r.error == doserr::FileNotFound || r.error == doserr::PathNotFound;
        report.found = !missing || r.ok();
        report.unread = !r.ok() && !missing;
        files.push_back(report);
        const std::string namer =
            "; record " + std::to_string(k) + " of " + directory + " (" + who + ") names it";
        if (r.error == doserr::FileNotFound && IsFolder(dosPath))
            Find(report.file, 0, "is a folder in " + folder + ", not a file" + namer, Refusal::NotFound);
        else if (r.error == doserr::FileNotFound || r.error == doserr::PathNotFound)
            Find(report.file, 0, "not found in " + folder + namer, Refusal::NotFound);
        else if (!r.ok())
            Find(report.file, 0, "cannot be read: " + Reason(r), Refusal::Unreadable);
    }
}

void DataSet::CheckCaseTwins() {
    struct Folder {
        std::string dosPath;
        std::vector<std::string> endings;  // upper case; a name that is not one of these is not ours
    };
    std::vector<Folder> folders = {{"", {ConfigFileName}}};
    if (!peoplePath_.empty() || !foodPath_.empty() || config.Usable()) {
        folders.push_back({peoplePath_, {".PRS", ".ALL"}});
        folders.push_back({foodPath_, {".DAT"}});
    }
    // Each folder's host name once: finding one walks the disk, and the entries below ask for it
    // again and again.
    std::vector<std::string> hosts;
    for (const Folder& f : folders) hosts.push_back(files_.HostPath(f.dosPath));
    std::map<std::string, bool> seenFolder;
    for (size_t k = 0; k < folders.size(); ++k) {
        const Folder& folder = folders[k];
        const std::string& host = hosts[k];
        // The people and food paths may name one folder; its twins are told once.
        if (seenFolder[host]) continue;
        seenFolder[host] = true;
        std::vector<DirEntry> entries;
        if (!ListIn(folder.dosPath, "*.*", entries)) continue;
        // Each of our names beside its upper case, sorted: twins stand together, in order.
        std::vector<std::pair<std::string, std::string>> ours;
        for (DirEntry& e : entries) {
            if (e.isDirectory) continue;
            std::string upper = AsciiUpper(e.name);
            bool isOurs = false;
            for (size_t j = 0; j < folders.size(); ++j)
                if (hosts[j] == host)
                    for (const std::string& end : folders[j].endings) isOurs = isOurs || upper.ends_with(end);
            if (isOurs) ours.emplace_back(std::move(upper), std::move(e.name));
        }
        // The folder's list comes sorted by name, so names in one case are in order already.
        if (!std::is_sorted(ours.begin(), ours.end())) std::sort(ours.begin(), ours.end());
        for (size_t first = 0, next = 0; first < ours.size(); first = next) {
            const std::string& upper = ours[first].first;
            while (next < ours.size() && ours[next].first == upper) ++next;
            if (next - first < 2) continue;
            std::vector<std::string> names;
            for (size_t i = first; i < next; ++i) names.push_back(ours[i].second);
            const std::string used = files_.HostPath(folder.dosPath + upper);
            const std::string usedName = used.substr(used.rfind('/') + 1);
            std::string list;
            for (size_t i = 0; i < names.size(); ++i)
                list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + HostText(names[i]);
            Find(FileText(folder.dosPath + upper), 0,
                 std::to_string(names.size()) + " names in " + HostText(host) +
                     " differ only in case: " + list + "; the program opens " + HostText(usedName) +
                     " and leaves the other" + (names.size() > 2 ? "s" : "") + " alone");
        }
    }
}

}  // namespace nu
